// @ts-check
// Trace's objects, as a traced build makes them: every object of the
// lesson's own classes made, copied and destroyed is told to the page. This
// module runs where the program is built: at the site's build (Node.js,
// tools/build-programs.mjs) and in the compiler's Worker for an edit.
//
// A traced build finds the lesson's classes (trace-classes.js, or Clang's
// own syntax tree: cc1 -ast-dump=json, toolchain.js) and gives each one a
// member of its own, a tracker (console/trace_objects.h): an empty object,
// [[no_unique_address]] so that it takes no room, written on the line of the
// class's closing brace so that every line keeps its number. A copy or move
// constructor that the lesson writes itself gets the tracker copied from its
// source in its initialiser list, on the line where its body opens. What the
// tracker tells the page as the program runs is trace-run.js's; what the
// timeline makes of it, trace-objects.js's.
//
// None of this is in the learner's code: the transform works on a copy of
// the files, for the traced build only.
import {quickModel} from './trace-classes.js';
import {toolchain} from './toolchain.js';

// The member's name: reserved for the implementation, so it cannot be one of
// the learner's.
const MEMBER = '__trace_object';
const SOURCE = '__trace_source';

// A file of the learner's, as the syntax tree names it ("./dortgen.h").
function learnersFile(path) {
  const name = (path ?? '').replace(/^(\.\/)+/, '');
  return name === '' || name.startsWith('/') || name.startsWith('console/') || name.startsWith('<') ? null : name;
}

// Walks a syntax tree as cc1 wrote it: each location says its file and line
// only where they changed since the location written before it, so the walk
// follows the text's order and gives every location {file, line} in full.
// Calls `visit(node, parents)` for each node with a kind.
function walk(root, visit) {
  let file = null;
  let line = 0;
  const place = (location) => {
    if (location.spellingLoc || location.expansionLoc) {
      for (const key of Object.keys(location)) {
        place(location[key]);
      }
      const expansion = location.expansionLoc;
      if (expansion) {
        Object.assign(location, {offset: expansion.offset, file: expansion.file, line: expansion.line, col: expansion.col, tokLen: expansion.tokLen});
      }
      return;
    }
    if (location.offset === undefined) {
      return;
    }
    if (location.file !== undefined) {
      file = location.file;
    }
    if (location.line !== undefined) {
      line = location.line;
    }
    location.file = file;
    location.line = line;
  };
  const go = (node, parents) => {
    if (node.loc) {
      place(node.loc);
    }
    if (node.range) {
      place(node.range.begin);
      place(node.range.end);
    }
    if (node.kind) {
      visit(node, parents);
    }
    for (const [key, value] of Object.entries(node)) {
      if (key === 'loc' || key === 'range') {
        continue;
      } else if (key === 'inner' && Array.isArray(value)) {
        const inner = [...parents, node];
        for (const child of value) {
          go(child, inner);
        }
      } else if (value && typeof value === 'object' && !Array.isArray(value) && key !== 'type' && key !== 'referencedDecl') {
        go(value, parents);
      }
    }
  };
  go(root, []);
}

// The unqualified name of a type as the tree spells it: "const ns::Box<int> &"
// is Box.
function bareName(type) {
  const text = type
    .replace(/\b(const|volatile|class|struct)\b/g, '')
    .replace(/&+\s*$/, '')
    .trim();
  return text.replace(/<.*$/, '').split('::').pop().trim();
}

// An array's type as the tree spells it, "Dortgen[2][3]": its element's
// type and its extents ([2, 3]); a type that is no array has none ([]). An
// extent the tree does not give (new Dortgen[n]) is null.
export function arrayType(type) {
  const match = type.match(/^(.*?)\s*((?:\[\d*\])+)$/);
  if (!match) {
    return {element: type, extents: []};
  }
  return {element: match[1], extents: [...match[2].matchAll(/\[(\d*)\]/g)].map((m) => (m[1] === '' ? null : Number(m[1])))};
}

// What a traced build needs of the syntax trees of a lesson's .cpp files
// (each parsed from cc1's JSON): its classes, in the learner's files, and
// the copy and move constructors written for them; and, for the timeline,
// the variables, parameters and `new` of those classes, with their places.
export function lessonModel(trees) {
  const classes = new Map(); // "file:offset" -> class
  const constructors = new Map(); // "file:offset" -> constructor
  const names = new Map(); // "file:line:col" -> {name, kind}
  const news = new Set(); // "file:line"
  const newArrays = new Map(); // "file:line" -> {file, line, count (null: not known)}
  const deletes = new Set(); // "file:line"
  const calls = []; // by-value arguments: {file, line, col, callee}
  // Where each temporary is made (a MaterializeTemporaryExpr's place) that
  // is no declaration's own object: one inside a declaration's initialiser
  // (Dortgen E(Dortgen().Alan())) is not the declared one.
  const temporaries = new Set(); // "file:line:col"
  // Each function with a body, named as the class or namespace it is of
  // qualifies it (Dortgen::Alan, sekil::kenar), from its first line and
  // column to its closing brace's.
  const functions = new Map(); // "file:offset" -> {name, file, begin, beginCol, end, endCol}
  // The closing lines of the blocks that are left only by a return: no
  // break, continue or goto out of them, and no way to their end but
  // returns (their last statement a return, or an if and its else that
  // both return). Their objects are destroyed as their function returns.
  const returnBlocks = new Set(); // "file:line"
  // The closing brace of every block, by its line and column: the place
  // the compiler calls the destructors of its objects from. `returns`: a
  // function's body, or a block left only by a return.
  const blockEnds = new Map(); // "file:line:col" -> {file, line, col, returns}
  // The returns that leave a block holding an object (of a class the
  // lesson may have: its type's name, for now) other than their function's
  // body: where they begin, and where the search for their semicolon does.
  const returns = new Map(); // "file:offset" -> {file, begin, end, types}
  // The qualified names of the classes and namespaces, by their node's id.
  const scopes = new Map(); // id -> "sekil::Dortgen"
  // What a task's check may ask of the code itself (task-check.js): its
  // loops, the constructors and destructors it declares, its variables'
  // types (and whether braces initialise them), its calls (how many
  // arguments each is given, the rest left to their defaults, and whether
  // each argument is fixed in the code), what each function assigns to,
  // the functions with a body (each named as Trace names it, Dortgen::Alan)
  // and the types of each function's parameters (signatures).
  const facts = {loops: [], constructors: [], destructors: [], variables: [], defaults: [], calls: [], assigns: [], functions: [], signatures: []};
  // An expression written out from its tree, spaces as this writes them
  // ("D1.display(U1.area())"); what it does not know is "?".
  const written = (expression) => {
    const [first, ...rest] = expression?.inner ?? [];
    switch (expression?.kind) {
      case 'ImplicitCastExpr':
      case 'ParenExpr':
      case 'MaterializeTemporaryExpr':
      case 'CXXBindTemporaryExpr':
      case 'ExprWithCleanups':
        return written(first);
      case 'DeclRefExpr':
        return expression.referencedDecl?.name ?? '?';
      case 'IntegerLiteral':
      case 'FloatingLiteral':
        return String(expression.value);
      case 'CXXNullPtrLiteralExpr':
        return 'nullptr';
      case 'CXXStaticCastExpr':
        return `static_cast<${expression.type?.qualType ?? '?'}>(${written(first)})`;
      case 'MemberExpr':
        return first?.kind === 'CXXThisExpr' && first.implicit ? expression.name : `${written(first)}${expression.isArrow ? '->' : '.'}${expression.name}`;
      case 'CallExpr':
      case 'CXXMemberCallExpr':
        return `${written(first)}(${rest.filter((child) => child.kind !== 'CXXDefaultArgExpr').map(written).join(', ')})`;
      case 'UnaryOperator':
        return expression.isPostfix ? `${written(first)}${expression.opcode}` : `${expression.opcode}${written(first)}`;
      case 'BinaryOperator':
        return `${written(first)} ${expression.opcode} ${written(rest[0])}`;
      default:
        return '?';
    }
  };
  // Whether an argument is fixed in the code: literals and operators on
  // them, no variable read and no call made (the clock's time is neither).
  const fixed = (expression) =>
    !/^(DeclRefExpr|CallExpr|CXXMemberCallExpr|CXXOperatorCallExpr|MemberExpr|CXXConstructExpr)$/.test(expression?.kind ?? '') && (expression?.inner ?? []).every(fixed);
  const assigned = (expression) => {
    const name = written(expression);
    return name.includes('?') ? null : name;
  };
  // Whether a block can be left other than by its return: a break or a
  // continue of a loop (or a break of a switch) around it, or a goto.
  const leftOtherwise = (block) => {
    const leaves = (node, inLoop, inSwitch) => {
      if (node.kind === 'GotoStmt' || node.kind === 'IndirectGotoStmt') {
        return true;
      }
      if (node.kind === 'BreakStmt' || node.kind === 'ContinueStmt') {
        return !inLoop && !(node.kind === 'BreakStmt' && inSwitch);
      }
      if (node.kind === 'LambdaExpr') {
        return false; // a function of its own
      }
      const loop = inLoop || /^(ForStmt|WhileStmt|DoStmt|CXXForRangeStmt)$/.test(node.kind);
      const chosen = inSwitch || node.kind === 'SwitchStmt';
      return (node.inner ?? []).some((child) => leaves(child, loop, chosen));
    };
    return leaves(block, false, false);
  };
  const named = (expression) => expression?.referencedDecl?.name ?? expression?.name ?? (expression?.inner ? named(expression.inner[0]) : null);
  // Whether a statement's end is never reached: it returns on every way
  // through it.
  const alwaysReturns = (node) => {
    switch (node?.kind) {
      case 'ReturnStmt':
        return true;
      case 'CompoundStmt':
        return alwaysReturns(node.inner?.[node.inner.length - 1]);
      case 'IfStmt':
        return node.hasElse === true && (node.inner ?? []).slice(-2).every(alwaysReturns);
      case 'AttributedStmt':
      case 'LabelStmt':
        return alwaysReturns(node.inner?.[node.inner.length - 1]);
      default:
        return false;
    }
  };
  const FUNCTION = /^(FunctionDecl|CXXMethodDecl|CXXConstructorDecl|CXXDestructorDecl)$/;
  // The qualified name of the class or namespace a declaration is of: the
  // one the tree names where it is not where it is written (a member
  // function defined outside its class; a friend defined inside one is of
  // none), else the innermost one it is written in; none inside a function.
  const scopeOf = (node, parents) => {
    if (node.parentDeclContextId) {
      return scopes.get(node.parentDeclContextId) ?? '';
    }
    const parent = [...parents].reverse().find((p) => FUNCTION.test(p.kind) || /^(LambdaExpr|NamespaceDecl|CXXRecordDecl|ClassTemplateSpecializationDecl)$/.test(p.kind));
    return parent && scopes.has(parent.id) ? scopes.get(parent.id) : '';
  };
  const qualified = (scope, name) => (scope && name ? `${scope}::${name}` : name || scope);
  // The names of the types of the objects a block declares itself (not
  // through a pointer or a reference, not static).
  const heldTypes = (block) =>
    (block.inner ?? [])
      .filter((child) => child.kind === 'DeclStmt')
      .flatMap((statement) => statement.inner ?? [])
      .filter((declared) => declared.kind === 'VarDecl' && !declared.storageClass)
      .map((declared) => arrayType(declared.type?.qualType ?? '').element)
      .filter((type) => !/[*&]\s*$/.test(type))
      .map(bareName);
  // The function a node is in, named as its class or namespace qualifies it.
  const enclosing = (parents) => {
    const at = parents.findLastIndex((p) => FUNCTION.test(p.kind));
    return at < 0 ? null : qualified(scopeOf(parents[at], parents.slice(0, at)), parents[at].name);
  };
  for (const tree of trees) {
    const local = new Map();
    const pendingConstructors = [];
    const variables = [];
    walk(tree, (node, parents) => {
      const file = learnersFile(node.loc?.file ?? node.range?.begin?.file);
      if (file === null) {
        return;
      }
      if (/^(NamespaceDecl|CXXRecordDecl|ClassTemplateSpecializationDecl)$/.test(node.kind) && node.id && !node.definitionData?.isLambda) {
        scopes.set(node.id, qualified(scopeOf(node, parents), node.name ?? ''));
      }
      const at = node.range?.begin?.line ?? node.loc?.line ?? 0;
      if (/^(ForStmt|WhileStmt|DoStmt|CXXForRangeStmt)$/.test(node.kind)) {
        facts.loops.push({file, line: at});
      } else if (node.kind === 'CXXConstructorDecl' && !node.isImplicit && node.name) {
        facts.constructors.push({className: node.name, file, line: node.loc?.line ?? at});
      } else if (node.kind === 'CXXDestructorDecl' && !node.isImplicit && node.name) {
        facts.destructors.push({className: node.name.replace(/^~/, ''), virtual: node.virtual === true, file, line: node.loc?.line ?? at});
      } else if (/^(FunctionDecl|CXXMethodDecl)$/.test(node.kind) && node.name && !node.isImplicit) {
        const parameters = (node.inner ?? []).filter((child) => child.kind === 'ParmVarDecl').map((child) => child.type?.qualType ?? '?');
        facts.signatures.push({name: node.name, parameters, file, line: node.loc?.line ?? at});
      }
      if ((node.kind === 'VarDecl' || node.kind === 'ParmVarDecl') && node.name) {
        facts.variables.push({name: node.name, type: node.type?.qualType ?? '', desugared: node.type?.desugaredQualType ?? null, braces: node.init === 'list', file, line: node.loc?.line ?? at});
      } else if (/^(CallExpr|CXXMemberCallExpr)$/.test(node.kind)) {
        const [callee, ...rest] = node.inner ?? [];
        const defaults = rest.filter((child) => child.kind === 'CXXDefaultArgExpr').length;
        facts.calls.push({callee: named(callee), written: written(node), given: rest.length - defaults, defaults, fixed: rest.every(fixed), file, line: at});
        if (defaults > 0) {
          facts.defaults.push({callee: named(callee), file, line: at});
        }
      } else if ((node.kind === 'BinaryOperator' && node.opcode === '=') || node.kind === 'CompoundAssignOperator') {
        const name = assigned(node.inner?.[0]);
        if (name) {
          facts.assigns.push({name, function: enclosing(parents), file, line: at});
        }
      }
      if (
        node.kind === 'CXXRecordDecl' &&
        node.completeDefinition &&
        !node.isImplicit &&
        !node.definitionData?.isLambda &&
        node.name &&
        (node.tagUsed === 'class' || node.tagUsed === 'struct')
      ) {
        const key = `${file}:${node.range.end.offset}`;
        if (!classes.has(key)) {
          classes.set(key, {name: node.name, file, line: node.loc.line, end: node.range.end.offset, endLine: node.range.end.line, bases: [], fields: []});
        }
        const found = classes.get(key);
        local.set(node.id, found);
        for (const base of node.bases ?? []) {
          found.bases.push(bareName(base.type?.qualType ?? ''));
        }
        for (const child of node.inner ?? []) {
          if (child.kind === 'FieldDecl') {
            const {element, extents} = arrayType(child.type?.qualType ?? '');
            found.fields.push({name: child.name, type: bareName(element), extents});
          }
        }
      } else if (node.kind === 'CXXConstructorDecl' && !node.isImplicit) {
        const body = (node.inner ?? []).find((child) => child.kind === 'CompoundStmt');
        const parameters = (node.inner ?? []).filter((child) => child.kind === 'ParmVarDecl');
        const parent = node.parentDeclContextId ?? parents[parents.length - 1]?.id;
        if (body && parameters.length >= 1 && parameters.slice(1).every((p) => p.init !== undefined)) {
          const type = parameters[0].type?.qualType ?? '';
          const match = type.match(/^(const\s+)?(volatile\s+)?(.+?)\s*(&&?)$/);
          if (match && bareName(match[3]) === node.name) {
            pendingConstructors.push({node, parent, file, body, parameter: parameters[0], move: match[4] === '&&' && !match[1], volatile: Boolean(match[2])});
          }
        }
      } else if (node.kind === 'VarDecl' || node.kind === 'ParmVarDecl') {
        if (node.name && node.loc?.offset !== undefined) {
          const type = node.type?.qualType ?? '';
          const pointer = /\*\s*$/.test(type);
          const {element, extents} = arrayType(type);
          const kind = node.kind === 'ParmVarDecl' ? 'parameter' : pointer ? 'pointer' : extents.length > 0 ? 'array' : 'variable';
          // Its end: the last token of its initialiser, where it has one.
          const end = node.range?.end ?? {};
          const variable = {name: node.name, kind, type: kind === 'array' ? element : type.replace(/\s*\*\s*$/, ''), file, line: node.loc.line, col: node.loc.col, endLine: end.line ?? node.loc.line, endCol: end.col ?? 0};
          // A global (or a class's static member, defined outside it): made
          // before main, destroyed after it.
          const global = node.kind === 'VarDecl' && !parents.some((p) => /^(FunctionDecl|CXXMethodDecl|CXXConstructorDecl|CXXDestructorDecl|LambdaExpr|CXXRecordDecl)$/.test(p.kind));
          variables.push({...variable, ...(kind === 'array' ? {extents} : {}), ...(global ? {global} : {})});
        }
      } else if (node.kind === 'CXXNewExpr') {
        news.add(`${file}:${node.range.begin.line}`);
        if (node.isArray) {
          // Its elements' count, where the tree gives it: the type of what
          // makes them, "Dortgen[3]".
          const made = (node.inner ?? []).find((child) => /^(CXXConstructExpr|InitListExpr|ParenListExpr)$/.test(child.kind));
          const count = arrayType(made?.type?.qualType ?? '').extents[0] ?? null;
          // Two on one line that differ: not known.
          const key = `${file}:${node.range.begin.line}`;
          const before = newArrays.get(key);
          newArrays.set(key, {file, line: node.range.begin.line, count: before && before.count !== count ? null : count});
        }
      } else if (node.kind === 'CompoundStmt' && node.range?.end?.line) {
        // A function's body (a lambda's too, as its operator()), or a block
        // left only by a return. (A lambda's body is in the tree twice: as
        // its class's operator()'s, and as the lambda's.)
        const parent = parents[parents.length - 1];
        const returnOnly = alwaysReturns(node) && !leftOtherwise(node);
        if (returnOnly) {
          returnBlocks.add(`${file}:${node.range.end.line}`);
        }
        const {line, col} = node.range.end;
        const key = `${file}:${line}:${col}`;
        if (col) {
          blockEnds.set(key, {file, line, col, returns: (parent !== undefined && FUNCTION.test(parent.kind)) || returnOnly || blockEnds.get(key)?.returns === true});
        }
      } else if (node.kind === 'ReturnStmt' && node.range?.begin?.offset !== undefined) {
        const own = parents.findLastIndex((p) => FUNCTION.test(p.kind) || p.kind === 'LambdaExpr');
        const types = own < 0 ? [] : parents.slice(own + 2).filter((p) => p.kind === 'CompoundStmt').flatMap(heldTypes);
        if (types.length > 0) {
          const {begin, end} = node.range;
          returns.set(`${file}:${begin.offset}`, {file, begin: begin.offset, end: end.offset + (end.tokLen ?? 0), types});
        }
      } else if (node.kind === 'CXXDeleteExpr') {
        deletes.add(`${file}:${node.range.begin.line}`);
      } else if (node.kind === 'MaterializeTemporaryExpr' && node.range?.begin?.col) {
        // One that a reference is bound to where it is declared
        // (const Dortgen& r = Dortgen();) is the declared object.
        const holder = [...parents].reverse().find((p) => !/^(ExprWithCleanups|ImplicitCastExpr|CXXBindTemporaryExpr|ParenExpr)$/.test(p.kind));
        if (holder?.kind !== 'VarDecl') {
          temporaries.add(`${file}:${node.range.begin.line}:${node.range.begin.col}`);
        }
      } else if (node.kind === 'CXXConstructExpr' && parents.length > 0) {
        // A copy made for an argument of a call: the call is its parent,
        // maybe through an implicit cast.
        const call = [...parents].reverse().find((p) => p.kind !== 'ImplicitCastExpr' && p.kind !== 'MaterializeTemporaryExpr' && p.kind !== 'CXXBindTemporaryExpr');
        if (call && /^(CallExpr|CXXMemberCallExpr|CXXOperatorCallExpr)$/.test(call.kind)) {
          const callee = call.inner?.[0];
          calls.push({file, line: node.range.begin.line, col: node.range.begin.col, callee: named(callee)});
        }
      }
      if (/^(FunctionDecl|CXXMethodDecl|CXXConstructorDecl|CXXDestructorDecl)$/.test(node.kind) && !node.isImplicit && (node.inner ?? []).some((child) => child.kind === 'CompoundStmt')) {
        const {begin, end} = node.range;
        const name = qualified(scopeOf(node, parents), node.name);
        functions.set(`${file}:${begin.offset}`, {name, file, begin: begin.line, beginCol: begin.col, end: end.line, endCol: end.col});
        if (!facts.functions.includes(name)) {
          facts.functions.push(name);
        }
      }
    });
    for (const constructor of pendingConstructors) {
      const owner = local.get(constructor.parent);
      if (owner) {
        const key = `${constructor.file}:${constructor.body.range.begin.offset}`;
        constructors.set(key, {...constructor, owner});
      }
    }
    for (const variable of variables) {
      if ([...local.values()].some((found) => bareName(variable.type) === found.name)) {
        names.set(`${variable.file}:${variable.line}:${variable.col}`, variable);
      }
    }
  }
  // Each class its number, the same in every file of the program.
  const list = [...classes.values()].sort((a, b) => (a.file < b.file ? -1 : a.file > b.file ? 1 : a.end - b.end));
  list.forEach((found, i) => (found.id = i));
  const classNames = new Set(list.map((found) => found.name));
  return {
    classes: list,
    returns: [...returns.values()].filter((found) => found.types.some((type) => classNames.has(type))).map(({file, begin, end}) => ({file, begin, end})),
    constructors: [...constructors.values()].map(({owner, file, body, parameter, move, volatile, node}) => ({
      owner: owner.id,
      file,
      body: body.range.begin.offset,
      parameterName: parameter.name ?? null,
      parameterEnd: parameter.range.end.offset + (parameter.range.end.tokLen ?? 0),
      parametersEnd: node.inner.filter((child) => child.kind === 'ParmVarDecl').pop().range.end.offset,
      move,
      volatile,
    })),
    names: [...names.values()],
    news: [...news],
    newArrays: [...newArrays.values()],
    deletes: [...deletes],
    calls,
    temporaries: [...temporaries],
    functions: [...functions.values()],
    returnBlocks: [...returnBlocks],
    blockEnds: [...blockEnds.values()],
    facts,
  };
}

// Comments and literals blanked out, keeping every offset.
function blanked(text) {
  return text.replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*|"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'/g, (match) => match.replace(/[^\n]/g, ' '));
}

// The mark put before a return that leaves a block of objects (model.returns),
// in braces of its own with the return (console/trace_objects.h).
const RETURNING = '{ ::console::trace::returning __trace_returning; ';

// The lesson's files as the traced build compiles them: each class with its
// tracker before its closing brace, each copy or move constructor of the
// lesson's with the tracker copied from its source, each return of
// model.returns marked. Nothing is added on a line of its own, so every
// line keeps its number. A delegating constructor is left as it is (the
// constructor it delegates to makes the tracker).
export function transform(files, model) {
  const result = {...files};
  for (const [file, list] of editsOf(files, model)) {
    if (typeof result[file] !== 'string') {
      continue;
    }
    let text = result[file];
    for (const [offset, insert] of [...list].sort((a, b) => b[0] - a[0])) {
      text = text.slice(0, offset) + insert + text.slice(offset);
    }
    result[file] = text;
  }
  return result;
}

// What transform adds moves the columns after it on its line: for each line
// it adds to ("file:line"), each addition's column in the file as it was
// (from 1) and its length, in order. A column of the traced build's line
// table is one of the file as it was once trace-objects.js's columnIn has
// taken them away.
export function columnShifts(files, model) {
  const shifts = {};
  for (const [file, list] of editsOf(files, model)) {
    const text = files[file];
    if (typeof text !== 'string') {
      continue;
    }
    for (const [offset, insert] of [...list].sort((a, b) => a[0] - b[0])) {
      const lineStart = text.lastIndexOf('\n', offset - 1) + 1;
      const key = `${file}:${text.slice(0, lineStart).split('\n').length}`;
      (shifts[key] ??= []).push([offset - lineStart + 1, insert.length]);
    }
  }
  return shifts;
}

// The additions of transform, by file: [[offset, text]].
function editsOf(files, model) {
  const edits = new Map(); // file -> [[offset, text]]
  const add = (file, offset, text) => {
    if (!edits.has(file)) {
      edits.set(file, []);
    }
    edits.get(file).push([offset, text]);
  };
  for (const found of model.classes) {
    add(found.file, found.end, ` [[no_unique_address]] ::console::trace::object<${found.id}> ${MEMBER}{};`);
  }
  for (const constructor of model.constructors) {
    const text = files[constructor.file];
    if (typeof text !== 'string') {
      continue;
    }
    const owner = model.classes[constructor.owner];
    const between = blanked(text.slice(constructor.parametersEnd, constructor.body));
    // The parameter list's end, then maybe an initialiser list.
    const close = between.indexOf(')');
    const colon = between.indexOf(':', close);
    if (colon >= 0 && new RegExp(`^\\s*${owner.name}\\s*[({<]`).test(between.slice(colon + 1))) {
      continue; // delegating
    }
    let source = constructor.parameterName;
    if (!source) {
      source = SOURCE;
      add(constructor.file, constructor.parameterEnd, ` ${SOURCE}`);
    }
    const member = `${source}.${MEMBER}`;
    // A volatile source cannot be moved from as it is: its tracker is copied.
    const initialiser = constructor.move && !constructor.volatile ? `${MEMBER}(static_cast<decltype(${member})&&>(${member}))` : `${MEMBER}(${member})`;
    add(constructor.file, constructor.body, colon >= 0 ? `, ${initialiser} ` : ` : ${initialiser} `);
  }
  // Each return in braces of its own with the mark before it: from its
  // keyword to its semicolon (a return the text does not spell, from a
  // macro, is left as it is). Only where the lesson has a class.
  for (const found of model.classes.length > 0 ? model.returns ?? [] : []) {
    const text = files[found.file];
    if (typeof text !== 'string' || !/^return\b/.test(text.slice(found.begin, found.begin + 7))) {
      continue;
    }
    const semicolon = blanked(text).indexOf(';', found.end - 1);
    if (semicolon >= 0) {
      add(found.file, found.begin, RETURNING);
      add(found.file, semicolon + 1, ' }');
    }
  }
  return edits;
}

// The model of a lesson's files (lessonModel) from the syntax trees of its
// .cpp files, in order: `dump(args, files)` runs cc1 and resolves to what
// it wrote on its standard output, `dump.precompile(args, files)` to the
// preamble it precompiled (toolchain.js's dumperOver). A file whose
// preamble includes more of the library than the precompiled header holds
// has its tree made with that preamble precompiled first, so that the tree
// is the learner's code, not the headers' (toolchain.js's preambleText).
// `tree`, the compiler's file tree, as buildTraced's.
export async function readTrees(dump, tree, files) {
  const base = {...tree, [toolchain.CHECKS_IGNORED]: toolchain.CHECKS_IGNORED_TEXT, ...files};
  const trees = [];
  for (const name of Object.keys(files)
    .filter((file) => file.endsWith('.cpp'))
    .sort()) {
    const pch = toolchain.PCH in tree && toolchain.pchApplies(files[name]);
    const header = toolchain.preambleText(files[name], {pch});
    const withHeader = header === null ? base : {...base, [toolchain.PREAMBLE_HEADER]: header};
    const precompiled = header === null || !dump.precompile ? undefined : await dump.precompile(toolchain.preambleCommand({pch}), withHeader);
    const command = toolchain.astDumpCommand(name, {pch, preamble: precompiled !== undefined});
    // A preamble with includes from further down the file may not compile
    // before the lines above them (toolchain.js's laterIncludes): the tree
    // is then made the whole way.
    const hoisted = precompiled !== undefined && toolchain.laterIncludes(files[name]).length > 0;
    const text = precompiled === undefined ? null : await dump(command, {...withHeader, [toolchain.PREAMBLE_PCH]: precompiled}, {strict: hoisted});
    trees.push(JSON.parse(text ?? (await dump(toolchain.astDumpCommand(name, {pch}), base))));
  }
  return lessonModel(trees);
}

// The lesson's files built for Trace's objects: the classes and the
// constructors to change found by trace-classes.js's quick look at the
// text (or, where it cannot be trusted, in each .cpp's syntax tree, read
// by readTrees), the files changed as above, and built by buildProgram
// with `options` (line tables, and what else the traced build adds).
// The tracker's header (console/trace_objects.h) is in `tree`, with the
// console layer's headers (tools/toolchain.mjs's buildConsole puts it there).
// Resolves to {wasm, model, details}: model, the classes as the build
// numbered them; details(), the whole model the timeline reads, from the
// syntax trees, read only when asked for (the page asks once the program
// has started). `facts`: the syntax trees are read even for a program with
// no class of the lesson's (a Check that asks what the code is, not what
// its objects do). `elsewhere(files)`, where given, starts reading the
// same trees on another thread, and gives what waits for them: a function
// that resolves to the same model (readTrees'). It is asked before the
// build, where details() will want the trees, so that they are read while
// the program is compiled and linked; if they do not come, details() reads
// them here after all.
export async function buildTraced(run, dump, tree, files, options = {}, {facts = false, elsewhere = null} = {}) {
  const quick = quickModel(files);
  const full = quick === null ? await readTrees(dump, tree, files) : null;
  const shape = quick ?? full;
  const wanted = full === null && (shape.classes.length > 0 || facts);
  const early = wanted && elsewhere ? elsewhere(files) : null;
  const changed = transform(files, shape);
  const shifts = columnShifts(files, shape);
  const wasm = await toolchain.buildProgram(run, tree, changed, {...options, lines: true, traced: true});
  const model = {classes: shape.classes};
  // With no class of the lesson's, the timeline has nothing to name.
  const none = {classes: [], names: [], news: [], newArrays: [], deletes: [], calls: [], temporaries: [], functions: [], returnBlocks: [], blockEnds: []};
  const read = () => (early ? early().catch(() => readTrees(dump, tree, files)) : readTrees(dump, tree, files));
  return {wasm, model, details: async () => ({...withClasses(full ?? (wanted ? await read() : none), shape.classes), shifts})};
}

// The syntax trees' model with the classes numbered as the build numbered
// them, each with its bases and members from the trees where they agree on
// the class (its file and closing brace).
function withClasses(full, classes) {
  const byPlace = new Map(full.classes.map((found) => [`${found.file}:${found.end}`, found]));
  const numbered = classes.map((found) => {
    const same = byPlace.get(`${found.file}:${found.end}`);
    return {...found, bases: same?.bases ?? found.bases ?? [], fields: same?.fields ?? found.fields ?? []};
  });
  // The copy and move constructors and the returns marked were for the
  // build: the timeline has no use for them.
  const rest = {...full};
  delete rest.constructors;
  delete rest.returns;
  return {...rest, classes: numbered};
}
