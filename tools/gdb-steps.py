# gdb-steps.py: steps a lesson's native build (clang++ -O0 -g) in gdb, line by
# line of the lesson's own files, and writes every step as JSON: where it is,
# and each frame of the lesson's code with its arguments and locals. The C and
# C++ libraries (anything under /usr) and the console layer (console/) are
# stepped over; a lesson's function that they call back (a global's destructor
# run by exit) is still stopped in.
#
#   GDB_STEPS_LESSON=/repo/SUBSYSTEM/NAME GDB_STEPS_INPUT=stdin.txt \
#   GDB_STEPS_OUT=steps.json gdb -batch -nx -x tools/gdb-steps.py --args PROGRAM
#
# The environment:
#   GDB_STEPS_LESSON  the lesson's folder; its files, and the headers of the
#                     folder above it (the subsystem's shared ones), are the
#                     lesson's own
#   GDB_STEPS_INPUT   the file that is the program's standard input (default
#                     /dev/null)
#   GDB_STEPS_OUT     where the JSON goes (default: gdb's standard output)
#   GDB_STEPS_STDOUT  where the program's standard output goes (default
#                     /dev/null)
#   GDB_STEPS_MAX     the most steps recorded (default 100000)
#
# The JSON: {"steps": [STEP...], "end": END, "stopped": null | "why"}.
# STEP: {"file": "main.cpp", "line": 12, "function": "Dortgen::Dortgen",
#        "midLine": false, "frames": [FRAME...], "globals": [GLOBAL...],
#        "heap": [BLOCK...]};
# "midLine" is true where gdb
# stopped in the middle of a line (back from a call) rather than at its start.
# FRAME (outermost first, the current one last, only the lesson's own):
#   {"function", "file", "line", "vars": [VAR...]}
# VAR: {"name", "type", "declLine", "parameter", "value": VALUE} (a GLOBAL
# the same without "parameter"): the
# arguments, then the locals of each block from the innermost at the pc
# outwards (a block's locals are there before their declarations run).
# VALUE: a number (integers, enums), true/false, {"char": code},
# {"float": "2.5"}, {"double": "0.1"} (the shortest text that reads back to
# the value: "nan", "inf", "-inf" too), {"ptr": TARGET} (and "deref": VALUE
# when it points into the heap at a non-char type; "pastEnd": "main:a[4]" where
# the variable it points at starts just past the end of an array, which
# it may be meant to point past), {"ref": TARGET} (the same, but no "pastEnd"),
# a list (an array, at most 64 elements), {"type", "bases": {NAME: VALUE},
# "members": {NAME: VALUE}}, {"string": "text"} (std::string), {"other": "..."}.
# TARGET: "null"; "FUNCTION:NAME" with a path into it where the address is
# not its start ("main:puan[2]", "main:D1.genislik", "main:k.<Dortgen>" for a
# base inside an object; "main:a[4]" is just past the end of an array of 4),
# a variable of a frame of the lesson's on the stack; "global:NAME" for one of
# its globals or statics; "heap"; "other" (code, string literals, the
# libraries' data, the stack outside the lesson's frames' variables: a
# temporary's).
# A pointer or reference into one of the lesson's heap blocks also has
# "block": its number and "offset": bytes into it (where not 0); into a
# block already deleted, "deleted": true and no "deref".
# BLOCK: {"block": N, "size": bytes, "file", "line" (its new), "deletedAt":
# null or {"file", "line"} (its delete; for a class with a virtual
# destructor, the class's line, where its deleting destructor is)}: every
# block that the lesson's code got from new (operator new called from its
# lines, directly or through new[]), in the order made.
# END: {"exitCode": N} or {"signal": "SIGSEGV"}.
import json
import math
import os
import struct

import gdb

LESSON = os.path.realpath(os.environ["GDB_STEPS_LESSON"])
SHARED = os.path.dirname(LESSON)
ROOT = os.path.dirname(SHARED)
INPUT = os.environ.get("GDB_STEPS_INPUT", "/dev/null")
OUT = os.environ.get("GDB_STEPS_OUT")
PROGRAM_STDOUT = os.environ.get("GDB_STEPS_STDOUT", "/dev/null")
MAX_STEPS = int(os.environ.get("GDB_STEPS_MAX", "100000"))
MAX_ELEMENTS = 64

gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set width 0")
gdb.execute("set print pretty off")
gdb.execute("set step-mode off")
gdb.execute("set startup-with-shell on")

gdb.execute("handle SIGPIPE nostop noprint pass")

# The libraries and the console layer: their functions are stepped over. A
# glob's * stops at a /, so one pattern for each depth. The C library's own
# sources (its detached debugging symbols) are named from its build folder:
# ../sysdeps/..., ./stdio-common/..., or a bare name.c.
gdb.execute("skip -gfi *.c")
gdb.execute("skip -gfi *.S")
for depth in range(1, 12):
    gdb.execute("skip -gfi /usr" + "/*" * depth)
    gdb.execute("skip -gfi .." + "/*" * depth)
    gdb.execute("skip -gfi ." + "/*" * depth)
    gdb.execute("skip -gfi " + os.path.join(ROOT, "console") + "/*" * depth)


LESSON_FILES = {}


def lesson_file(path):
    """The name of one of the lesson's files as the steps give it, or None."""
    if path not in LESSON_FILES:
        LESSON_FILES[path] = lesson_file_uncached(path)
    return LESSON_FILES[path]


def lesson_file_uncached(path):
    # The C library's detached symbols name its sources relative to its build
    # folder: never the lesson's, whatever the folder that gdb runs in.
    if not path or not os.path.isabs(path):
        return None
    path = os.path.realpath(path)
    if path.startswith(LESSON + os.sep):
        return os.path.relpath(path, LESSON)
    if os.path.dirname(path) == SHARED and path.endswith(".h"):
        return os.path.basename(path)
    return None


def lesson_sources():
    """The lesson's files that the program was built from (its symtabs)."""
    text = gdb.execute("info sources", to_string=True)
    names = set()
    for piece in text.replace("\n", ",").split(","):
        piece = piece.strip()
        if piece.startswith("/") and lesson_file(piece):
            names.add(piece)
    return sorted(names)


def unqualified_parameters(name):
    """A function's name without its parameter list (and const after it)."""
    if name is None:
        return "?"
    name = name.strip()
    if name.endswith(" const"):
        name = name[: -len(" const")]
    if not name.endswith(")"):
        return name
    depth = 0
    for i in range(len(name) - 1, -1, -1):
        if name[i] == ")":
            depth += 1
        elif name[i] == "(":
            depth -= 1
            if depth == 0:
                return name[:i]
    return name


def frame_function(frame):
    function = frame.function()
    if function is None:
        return "?"
    return unqualified_parameters(function.print_name)


def frame_place(frame):
    """(file, line) of a frame in the lesson's code, else None."""
    try:
        sal = frame.find_sal()
    except gdb.error:
        return None
    if sal.symtab is None:
        return None
    name = lesson_file(sal.symtab.fullname())
    if name is None:
        return None
    return name, sal.line


# ---- the places that a pointer can point at ---------------------------------


def read_maps():
    pid = gdb.selected_inferior().pid
    maps = []
    try:
        with open("/proc/%d/maps" % pid) as f:
            for line in f:
                parts = line.split(None, 5)
                low, high = (int(x, 16) for x in parts[0].split("-"))
                path = parts[5].strip() if len(parts) > 5 else ""
                maps.append((low, high, parts[1], path))
    except OSError:
        pass
    return maps


class Places:
    """The variables of one stop, by address, for naming a pointer's target."""

    def __init__(self, frames):
        self.vars = []  # (address, size, type, owner name)
        self.maps = None
        for function, frame, symbols in frames:
            for symbol in symbols:
                self.add(frame, symbol, function + ":" + symbol.name)
        for symbol in GLOBALS:
            self.add(None, symbol, "global:" + symbol.name)

    def add(self, frame, symbol, name):
        try:
            value = symbol.value(frame) if frame is not None else symbol.value()
            if value.address is None:
                return
            if value.type.strip_typedefs().code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
                return
            self.vars.append((int(value.address), value.type.sizeof, value.type, name))
        except (gdb.error, gdb.MemoryError, RuntimeError):
            pass

    def target(self, address):
        if address == 0:
            return "null"
        for start, size, type_, name in self.vars:
            if start <= address < start + size:
                return name + path_into(type_, address - start)
        return self.past_end(address) or self.region(address)

    def past_end(self, address):
        """The place just past the end of an array that ends at address, or None."""
        for start, size, type_, name in self.vars:
            if address == start + size and type_.strip_typedefs().code == gdb.TYPE_CODE_ARRAY:
                return name + "[%d]" % array_length(type_.strip_typedefs())
        return None

    def region(self, address):
        if self.maps is None:
            self.maps = read_maps()
        for low, high, mode, path in self.maps:
            if low <= address < high:
                if path == "[heap]":
                    return "heap"
                if path == "" and mode.startswith("rw") and not in_objfile(address):
                    return "heap"
                return "other"
        return "other"


# The blocks that the lesson's code got from new, in order: {"address",
# "size", "file", "line", "deletedAt": None or {"file", "line"}}.
BLOCKS = []

NEW = "operator new(unsigned long)"
DELETE = "operator delete(void*)"


def heap_block(address):
    """(number, block) of the lesson's block holding address, the live one first."""
    found = None
    for number in range(len(BLOCKS) - 1, -1, -1):
        block = BLOCKS[number]
        if block["address"] <= address < block["address"] + max(block["size"], 1):
            if block["deletedAt"] is None:
                return number, block
            if found is None:
                found = (number, block)
    return found


def caller_place(frame):
    """Where the caller of operator new is (through operator new[]), if it is
    the lesson's code: the libraries' own blocks are not the lesson's."""
    frame = frame.older()
    if frame is not None and frame.name() == "operator new[](unsigned long)":
        frame = frame.older()
    return frame_place(frame) if frame is not None else None


def allocation_or_release(frame):
    """At the start of operator new or delete: notes the block. True where it
    has gone on to new's return."""
    name = frame.name()
    if name not in (NEW, DELETE):
        return False
    place = caller_place(frame)
    argument = int(frame.read_register("rdi"))
    if name == DELETE:
        found = heap_block(argument)
        lesson = lesson_frames()
        if found is not None and found[1]["address"] == argument and found[1]["deletedAt"] is None and lesson:
            _, _, (file, line) = lesson[-1]
            found[1]["deletedAt"] = {"file": file, "line": line}
        return False
    gdb.execute("finish", to_string=True)
    if place is not None and running():
        address = int(gdb.newest_frame().read_register("rax"))
        BLOCKS.append({"address": address, "size": argument, "file": place[0], "line": place[1], "deletedAt": None})
    return True


def in_objfile(address):
    """Whether an address is in a section of the program or a library."""
    if gdb.current_progspace().solib_name(address) is not None:
        return True
    try:
        text = gdb.execute("info symbol %d" % address, to_string=True)
    except gdb.error:
        return False
    return " in section " in text


def array_length(type_):
    low, high = type_.range()
    return high - low + 1


def path_into(type_, offset):
    """The path from the start of an object of type_ to the byte at offset."""
    if offset == 0:
        return ""
    type_ = type_.strip_typedefs()
    if type_.code == gdb.TYPE_CODE_ARRAY:
        element = type_.target()
        size = element.sizeof
        if size == 0:
            return ""
        index = offset // size
        return "[%d]" % index + path_into(element, offset - index * size)
    if type_.code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
        # The field that starts last at or before the byte and reaches it: a
        # second base can live in the tail padding of the first.
        best = None
        for field in type_.fields():
            if not hasattr(field, "bitpos") or field.artificial:
                continue
            start = field.bitpos // 8
            if start <= offset < start + max(field.type.sizeof, 1):
                if best is None or start >= best[0]:
                    best = (start, field)
        if best is not None:
            start, field = best
            if field.is_base_class:
                return ".<%s>" % field.name + path_into(field.type, offset - start)
            return "." + (field.name or "") + path_into(field.type, offset - start)
    return "+%d" % offset


# ---- values -------------------------------------------------------------------

CHAR_NAMES = {"char", "signed char", "unsigned char"}


def shortest_float(x):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    for digits in range(1, 10):
        text = "%.*g" % (digits, x)
        if struct.unpack("f", struct.pack("f", float(text)))[0] == x:
            return repr(float(text))
    return repr(x)


def shortest_double(x):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return repr(x)


def is_std_string(type_):
    name = type_.strip_typedefs().name or ""
    return name.startswith("std::__cxx11::basic_string<char,") or name.startswith("std::basic_string<char,")


def read_std_string(value):
    # libstdc++'s layout: the pointer to the characters, then the length. Read
    # from memory, as clang's -g describes std::string (an explicit
    # instantiation of the library's) only by its name.
    inferior = gdb.selected_inferior()
    pointer, length = struct.unpack("<QQ", inferior.read_memory(int(value.address), 16).tobytes())
    if length > 1 << 20:
        raise gdb.MemoryError("no string this long")
    return inferior.read_memory(pointer, length).tobytes().decode("utf-8", "replace")


def is_char(type_):
    return type_.code == gdb.TYPE_CODE_CHAR or (type_.code == gdb.TYPE_CODE_INT and type_.name in CHAR_NAMES)


def deref(value, places):
    """*p of a pointer into the heap, one level, or None where it cannot be read."""
    target = value.type.strip_typedefs().target().strip_typedefs()
    if target.code == gdb.TYPE_CODE_VOID or is_char(target) or target.sizeof == 0:
        return None
    try:
        gdb.selected_inferior().read_memory(int(value), target.sizeof)
        return decode(value.dereference(), places, deref_allowed=False)
    except (gdb.error, gdb.MemoryError, RuntimeError):
        return None


def into_heap(result, address, pointer, places, deref_allowed):
    """A pointer's or reference's VALUE, with its heap block and what it points at."""
    if result.get("ptr", result.get("ref")) != "heap":
        return result
    found = heap_block(address)
    if found is not None:
        number, block = found
        result["block"] = number
        if address != block["address"]:
            result["offset"] = address - block["address"]
        if block["deletedAt"] is not None:
            result["deleted"] = True
            return result
    if deref_allowed:
        pointee = deref(pointer, places)
        if pointee is not None:
            result["deref"] = pointee
    return result


def decode(value, places, deref_allowed=True):
    try:
        return decode_unguarded(value, places, deref_allowed)
    except (gdb.error, gdb.MemoryError, RuntimeError) as error:
        return {"other": "<%s>" % error}


def decode_unguarded(value, places, deref_allowed):
    type_ = value.type.strip_typedefs()
    code = type_.code
    if is_char(type_):
        return {"char": int(value)}
    if code == gdb.TYPE_CODE_BOOL:
        return bool(int(value))
    if code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_ENUM):
        return int(value)
    if code == gdb.TYPE_CODE_FLT:
        if type_.sizeof == 4:
            return {"float": shortest_float(float(value))}
        if type_.sizeof == 8:
            return {"double": shortest_double(float(value))}
        return {"other": str(value)}
    if code == gdb.TYPE_CODE_PTR:
        address = int(value)
        target = places.target(address)
        result = {"ptr": target}
        past_end = places.past_end(address) if ":" in target else None
        if past_end is not None and past_end != target:
            # the same address is also just past the end of an array
            result["pastEnd"] = past_end
        return into_heap(result, address, value, places, deref_allowed)
    if code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        referenced = value.referenced_value()
        address = int(referenced.address)
        return into_heap({"ref": places.target(address)}, address, referenced.address, places, deref_allowed)
    if code == gdb.TYPE_CODE_ARRAY:
        low, high = type_.range()
        return [decode(value[i], places, deref_allowed) for i in range(low, min(high, low + MAX_ELEMENTS - 1) + 1)]
    if code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
        if is_std_string(type_):
            return {"string": read_std_string(value)}
        bases = {}
        members = {}
        for field in type_.fields():
            if not hasattr(field, "bitpos") or field.artificial:
                continue  # a static member, or the pointer to the virtual table
            if field.is_base_class:
                bases[field.name] = decode(value[field], places, deref_allowed)
            else:
                members[field.name or ""] = decode(value[field], places, deref_allowed)
        return {"type": type_.name or str(type_), "bases": bases, "members": members}
    return {"other": str(value)}


# ---- one step -------------------------------------------------------------------


def frame_symbols(frame):
    """A frame's arguments, then its locals from the innermost block outwards."""
    try:
        block = frame.block()
    except RuntimeError:
        return []
    arguments = []
    locals_ = []
    while block is not None:
        for symbol in block:
            if symbol.is_argument:
                arguments.append(symbol)
            elif symbol.is_variable or symbol.addr_class == gdb.SYMBOL_LOC_COMPUTED:
                if symbol.addr_class != gdb.SYMBOL_LOC_TYPEDEF:
                    locals_.append(symbol)
        if block.function is not None:
            break
        block = block.superblock
    return arguments + locals_


FUNCTION_SYMBOLS = {}


def every_local(frame):
    """The arguments and locals of every block of a frame's function, whether
    in scope at its pc or not: at a block's closing brace its objects' destructors
    run with the block already left, and a pointer to one still names it."""
    function = frame.function()
    if function is None:
        return []
    top = function.value().address
    key = int(top) if top is not None else None
    if key not in FUNCTION_SYMBOLS:
        symbols = []
        seen = set()
        try:
            outer = gdb.block_for_pc(int(top))
            while outer is not None and outer.function is None:
                outer = outer.superblock
            start, end = (outer.start, outer.end) if outer is not None else (0, 0)
        except (gdb.error, RuntimeError, TypeError):
            start, end = 0, 0
        for pc in range(start, end):
            block = gdb.block_for_pc(pc)
            while block is not None:
                if (block.start, block.end) not in seen:
                    seen.add((block.start, block.end))
                    for symbol in block:
                        if symbol.is_argument or symbol.is_variable:
                            symbols.append(symbol)
                if block.function is not None:
                    break
                block = block.superblock
        FUNCTION_SYMBOLS[key] = symbols
    return FUNCTION_SYMBOLS[key]


def lesson_frames():
    """The frames of the lesson's code, outermost first: (function, frame, place)."""
    frames = []
    frame = gdb.newest_frame()
    while frame is not None:
        place = frame_place(frame)
        if place is not None and frame.function() is not None:
            frames.append((frame_function(frame), frame, place))
        try:
            frame = frame.older()
        except gdb.error:
            break
    frames.reverse()
    return frames


def record_step():
    frames = lesson_frames()
    with_symbols = [(function, frame, frame_symbols(frame)) for function, frame, _ in frames]
    places = Places([(function, frame, every_local(frame)) for function, frame, _ in frames])
    out_frames = []
    for (function, frame, (file, line)), (_, _, symbols) in zip(frames, with_symbols):
        variables = []
        for symbol in symbols:
            try:
                value = decode(symbol.value(frame), places)
            except (gdb.error, gdb.MemoryError, RuntimeError) as error:
                value = {"other": "<%s>" % error}
            variables.append(
                {
                    "name": symbol.name,
                    "type": str(symbol.type),
                    "declLine": symbol.line,
                    "parameter": bool(symbol.is_argument),
                    "value": value,
                }
            )
        out_frames.append({"function": function, "file": file, "line": line, "vars": variables})
    newest = gdb.newest_frame()
    sal = newest.find_sal()
    file, line = frame_place(newest)
    globals_ = []
    for symbol in GLOBALS:
        try:
            value = decode(symbol.value(), places)
        except (gdb.error, gdb.MemoryError, RuntimeError) as error:
            value = {"other": "<%s>" % error}
        globals_.append({"name": symbol.name, "type": str(symbol.type), "declLine": symbol.line, "value": value})
    heap = [
        {"block": number, "size": block["size"], "file": block["file"], "line": block["line"], "deletedAt": block["deletedAt"]}
        for number, block in enumerate(BLOCKS)
    ]
    return {
        "file": file,
        "line": line,
        "function": frame_function(newest),
        "midLine": sal.pc != newest.pc(),
        "frames": out_frames,
        "globals": globals_,
        "heap": heap,
    }


GLOBALS = []


def find_globals(sources):
    """The globals and statics of the lesson's files, in the order declared."""
    found = {}
    for path in sources:
        try:
            _, sals = gdb.decode_line("%s:1" % path)
        except gdb.error:
            continue
        for sal in sals or ():
            if sal.symtab is None:
                continue
            for block in (sal.symtab.global_block(), sal.symtab.static_block()):
                for symbol in block:
                    if not symbol.is_variable or symbol.symtab is None:
                        continue
                    if lesson_file(symbol.symtab.fullname()) is None:
                        continue
                    found[(symbol.symtab.fullname(), symbol.line, symbol.name)] = symbol
    return [found[key] for key in sorted(found)]


END = {}


def on_exit(event):
    END.clear()
    if hasattr(event, "exit_code"):
        END["exitCode"] = event.exit_code
    else:
        END["exitCode"] = None


def on_stop(event):
    if isinstance(event, gdb.SignalEvent) and event.stop_signal not in ("SIGTRAP",):
        END.clear()
        END["signal"] = event.stop_signal


def shell_quoted(path):
    return "'" + path.replace("'", "'\\''") + "'"


def running():
    inferior = gdb.selected_inferior()
    return inferior.pid != 0 and len(inferior.threads()) > 0 and "signal" not in END


def main():
    sources = lesson_sources()
    for path in sources:
        # every function of the lesson's files, so that one that the libraries
        # call (a global's constructor or destructor) is stopped in too
        gdb.execute("rbreak %s:." % path, to_string=True)
    # the lesson's blocks: where each comes from new and goes back to delete
    # (operator new[] and the sized and array deletes come through these two)
    gdb.execute("set breakpoint pending on")
    gdb.execute("break _Znwm", to_string=True)
    gdb.execute("break _ZdlPv", to_string=True)
    gdb.events.exited.connect(on_exit)
    gdb.events.stop.connect(on_stop)
    gdb.execute("run < %s > %s" % (shell_quoted(INPUT), shell_quoted(PROGRAM_STDOUT)), to_string=True)
    global GLOBALS
    GLOBALS = find_globals(sources) if running() else []
    steps = []
    stopped = None
    finished = False
    stepping_from = None  # the frame and line of the last step, as step left them
    while running():
        newest = gdb.newest_frame()
        if allocation_or_release(newest):
            finished = True
            continue
        place = frame_place(newest)
        if place is not None:
            if finished and (newest.find_sal().pc != newest.pc() or (newest, place[1]) == stepping_from):
                # back from the libraries in the middle of a line, or on the
                # line that step left: the rest of it, as step would have gone on
                finished = False
                gdb.execute("step", to_string=True)
                continue
            finished = False
            if len(steps) >= MAX_STEPS:
                stopped = "recorded %d steps, the most a run keeps" % MAX_STEPS
                break
            steps.append(record_step())
            stepping_from = (newest, place[1])
            gdb.execute("step", to_string=True)
            continue
        # Outside the lesson's code (the C library's own lines, or back in
        # them from main or from a global's destructor): back to the lesson's
        # frame that called it, or on to its next function where none is on
        # the stack.
        if lesson_frames():
            finished = True
            gdb.execute("finish", to_string=True)
        else:
            gdb.execute("continue", to_string=True)
    result = {"steps": steps, "end": dict(END) if END else None, "stopped": stopped}
    text = json.dumps(result)
    if OUT:
        with open(OUT, "w") as f:
            f.write(text)
    else:
        print(text)
    if running():
        gdb.execute("kill", to_string=True)


main()
