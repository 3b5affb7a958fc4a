// @ts-check
// Trace's quick look at a lesson's classes: where each class of the
// learner's files closes, and which copy and move constructors the learner
// wrote, read from the files' text by the editor's own C++ parser (Lezer),
// in a few milliseconds, so that a traced build can start compiling at once.
// The compiler's syntax tree (trace-build.js) is still read, but after
// the program has started, for what only it knows (the timeline's names).
//
// The parser reads the text as it stands: it does not run the preprocessor
// and it does not know every corner of C++. Where it finds a file it cannot
// read (any error in its tree), or a constructor it cannot place for sure,
// it gives up (null), and the traced build waits for the compiler's tree.
import {parser} from '@lezer/cpp';

const CLASS_KINDS = new Set(['ClassSpecifier', 'StructSpecifier']);
const TYPE_KINDS = new Set(['TypeIdentifier', 'TemplateType', 'ScopedTypeIdentifier']);

// The last plain name in a type or a name: "ns::Box<int>" is Box.
function lastName(node, text) {
  if (node.name === 'TypeIdentifier' || node.name === 'Identifier' || node.name === 'NamespaceIdentifier') {
    return text.slice(node.from, node.to);
  }
  if (node.name === 'TemplateType') {
    return node.firstChild ? lastName(node.firstChild, text) : null;
  }
  let last = null;
  for (let child = node.firstChild; child; child = child.nextSibling) {
    if (child.name !== '::' && child.name !== 'TemplateArgumentList') {
      last = child;
    }
  }
  return last ? lastName(last, text) : null;
}

const children = (node) => {
  const list = [];
  for (let child = node.firstChild; child; child = child.nextSibling) {
    list.push(child);
  }
  return list;
};
// A function's body, or a lambda's.
const isBody = (node) => node.name === 'CompoundStatement' && (node.parent?.name === 'FunctionDefinition' || node.parent?.name === 'LambdaExpression');
const childOf = (node, name) => children(node).find((child) => child.name === name) ?? null;
// The parser hands out a new object for a node at each visit: a node is
// known again by its kind and its place.
const same = (a, b) => a !== null && b !== null && a.name === b.name && a.from === b.from && a.to === b.to;

// Whether a file's tree is whole: no error anywhere in it.
function parsedWhole(tree) {
  let whole = true;
  tree.iterate({
    enter: (node) => {
      if (node.type.isError) {
        whole = false;
      }
      return whole;
    },
  });
  return whole;
}

const parametersOf = (list) => children(list).filter((child) => child.name === 'ParameterDeclaration' || child.name === 'OptionalParameterDeclaration');

// A constructor's first parameter, if it is a reference to its own class
// and every later one has a default: {name, end, move} (name null where
// it has none; end: where its declaration ends).
// `defaults`: how many of the parameters from the end have defaults in a
// declaration in the class (a definition out of it does not say them again).
function sourceParameter(list, className, text, defaults = 0) {
  const parameters = parametersOf(list);
  if (parameters.length === 0 || parameters.slice(1, parameters.length - defaults).some((p) => p.name !== 'OptionalParameterDeclaration')) {
    return null;
  }
  const first = parameters[0];
  const parts = children(first);
  const type = parts.find((part) => TYPE_KINDS.has(part.name));
  const declarator = parts.find((part) => part.name === 'ReferenceDeclarator' || part.name === 'AbstractReferenceDeclarator');
  if (!type || !declarator || lastName(type, text) !== className) {
    return null;
  }
  const reference = text.slice(declarator.from, declarator.to).trimStart();
  const constant = parts.some((part) => part.name === 'const');
  const named = childOf(declarator, 'Identifier');
  const volatile = parts.some((part) => part.name === 'volatile');
  return {name: named ? text.slice(named.from, named.to) : null, end: first.to, move: reference.startsWith('&&') && !constant, volatile};
}

// The model trace-build.js's transform needs, from the files' text
// ({name: text}): {classes, constructors}, as lessonModel gives them, or
// null where the parser cannot be trusted with these files.
export function quickModel(files) {
  const classes = [];
  const returns = []; // {file, begin, end, type}: a return, and the type of an object a block it leaves declares
  let unsure = false;
  const pending = []; // constructors: {file, node, className, owner (a class, or null: by name)}
  for (const file of Object.keys(files).sort()) {
    const text = files[file];
    if (typeof text !== 'string' || !/\.(h|hpp|cpp|cc|cxx)$/.test(file)) {
      continue;
    }
    const tree = parser.parse(text);
    if (!parsedWhole(tree)) {
      return null;
    }
    const lineAt = (offset) => text.slice(0, offset).split('\n').length;
    const owners = []; // the classes the walk is inside
    tree.iterate({
      enter: (ref) => {
        const node = ref.node;
        if (CLASS_KINDS.has(node.name)) {
          const name = childOf(node, 'TypeIdentifier') ?? childOf(node, 'ScopedTypeIdentifier');
          const body = childOf(node, 'FieldDeclarationList');
          const close = body?.lastChild;
          if (name && body && close?.name === '}') {
            const found = {name: lastName(name, text), file, line: lineAt(name.from), end: close.from, endLine: lineAt(close.from), bases: [], fields: [], declared: []};
            classes.push(found);
            owners.push({node: body, found});
          }
        } else if (node.name === 'Declaration' || node.name === 'FieldDeclaration') {
          // A constructor declared in its class: how many of its parameters
          // have defaults, for its definition out of the class.
          const top = owners[owners.length - 1] ?? null;
          const declarator = childOf(node, 'FunctionDeclarator');
          const named = declarator?.firstChild;
          const list = declarator && childOf(declarator, 'ParameterList');
          if (top && same(top.node, node.parent) && named?.name === 'Identifier' && list && text.slice(named.from, named.to) === top.found.name) {
            const parameters = parametersOf(list);
            let defaults = 0;
            while (defaults < parameters.length && parameters[parameters.length - 1 - defaults].name === 'OptionalParameterDeclaration') {
              ++defaults;
            }
            top.found.declared.push({count: parameters.length, defaults});
          }
        } else if (node.name === 'ReturnStatement') {
          // The blocks it leaves before its function's body: the types of
          // the objects each declares itself. A type the parser cannot name
          // (auto, decltype, struct Dortgen) is the compiler's to say.
          for (let block = node.parent; block && !isBody(block); block = block.parent) {
            if (block.name !== 'CompoundStatement') {
              continue;
            }
            for (const declaration of children(block).filter((child) => child.name === 'Declaration')) {
              const parts = children(declaration);
              if (parts.some((part) => /^(auto|decltype|DecltypeSpecifier|PlaceholderTypeSpecifier)$/.test(part.name) || CLASS_KINDS.has(part.name))) {
                unsure = true;
              }
              const type = parts.find((part) => TYPE_KINDS.has(part.name));
              const object = parts.some((part) => part.name === 'Identifier' || part.name === 'ArrayDeclarator' || (part.name === 'InitDeclarator' && !/^(PointerDeclarator|ReferenceDeclarator)$/.test(part.firstChild?.name ?? '')));
              if (type && object && !parts.some((part) => /^(static|extern|thread_local)$/.test(part.name))) {
                returns.push({file, begin: node.from, end: node.to, type: lastName(type, text)});
              }
            }
          }
        } else if (node.name === 'FunctionDefinition') {
          const declarator = childOf(node, 'FunctionDeclarator');
          const body = childOf(node, 'CompoundStatement');
          const list = declarator && childOf(declarator, 'ParameterList');
          const named = declarator?.firstChild;
          if (body && list && named) {
            const top = owners[owners.length - 1] ?? null;
            const inside = top && same(top.node, node.parent) ? top.found : null;
            if (named.name === 'Identifier' && inside && text.slice(named.from, named.to) === inside.name) {
              pending.push({file, text, list, body, className: inside.name, owner: inside});
            } else if (named.name === 'ScopedIdentifier' && named.lastChild?.name === 'Identifier') {
              // Out of its class: Dortgen::Dortgen, not Dortgen::~Dortgen.
              const own = text.slice(named.lastChild.from, named.lastChild.to);
              const scope = children(named).filter((child) => child.name !== '::' && child.name !== 'Identifier').pop();
              if (scope && lastName(scope, text) === own) {
                pending.push({file, text, list, body, className: own, owner: null});
              }
            }
          }
        }
      },
      leave: (ref) => {
        if (owners.length > 0 && same(owners[owners.length - 1].node, ref)) {
          owners.pop();
        }
      },
    });
  }
  if (unsure && classes.length > 0) {
    return null;
  }
  // Each class its number, as lessonModel numbers them.
  classes.sort((a, b) => (a.file < b.file ? -1 : a.file > b.file ? 1 : a.end - b.end));
  classes.forEach((found, i) => (found.id = i));
  const constructors = [];
  const declarations = new Map(classes.map((found) => [found, found.declared]));
  for (const found of classes) {
    delete found.declared;
  }
  for (const {file, text, list, body, className, owner} of pending) {
    let found = owner;
    let defaults = 0;
    if (!found) {
      const named = classes.filter((c) => c.name === className);
      if (named.length !== 1) {
        return null; // which class it belongs to is the compiler's to say
      }
      found = named[0];
      const count = parametersOf(list).length;
      if (!sourceParameter(list, className, text, count)) {
        continue; // not a copy or a move constructor
      }
      const matching = declarations.get(found).filter((d) => d.count === count);
      if (count > 1 && matching.length !== 1) {
        return null; // which declaration it defines is the compiler's to say
      }
      defaults = matching[0]?.defaults ?? 0;
    }
    const parameter = sourceParameter(list, className, text, defaults);
    if (!parameter) {
      continue;
    }
    constructors.push({owner: found.id, file, body: body.from, parameterName: parameter.name, parameterEnd: parameter.end, parametersEnd: list.to - 1, move: parameter.move, volatile: parameter.volatile});
  }
  // The returns that leave a block holding an object of the lesson's
  // classes, once (lessonModel's returns).
  const names = new Set(classes.map((found) => found.name));
  const marked = new Map(returns.filter((found) => names.has(found.type)).map(({file, begin, end}) => [`${file}:${begin}`, {file, begin, end}]));
  return {classes, constructors, returns: [...marked.values()]};
}
