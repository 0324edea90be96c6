#!/usr/bin/env python3
"""Checks the include directions between the libraries of the tree against the build's links.

Every folder with C or C++ sources belongs to a library listed in LIBRARIES (its deepest listed
folder) or to a programs folder (PROGRAMS, and the tests/, fuzz/, bench/ and tools/ folders of a
library). A library may include its own headers and the public headers of the libraries it
stands on (its entry's list and, through them, everything below); never a header of a library
above it or beside it, never a header in another library's internal/ folder, and never a header
in a folder that no entry names. Programs may include any library's public headers.

The folders must say the same as the layers: an include runs down by folder as well as by
library. A header lies in the folders of every library whose folder (or shared folder) holds its
own library's, and a library may include it only when it stands on each of them or lies in it
too, whatever the table says of the header's own library. A record that several layers share
gets a folder of its own below all its users (shared/), not a place in the folder of its first
user: gpu3d/ including player/messages/ would reach into the player's folder, above it.

The layers are compared with the build: each library's CMake target must link (directly or
through its dependencies) every library it includes, and may link only libraries it stands on.
A library target that CMake makes in a folder this table does not list is refused.

Adding a library is one line in LIBRARIES: its folder, its CMake target and the folders of the
libraries it stands on directly, e.g.
    "net/url": ("glimt_net_url", ["shared/xml", "vm/core"]),

A library split into concern folders (FOLDERS) is checked inside as well: a folder listed
there may include only the folders of the same library listed for it.

    python3 tools/checks/check_layering.py [repository root]

Prints each refusal and exits 1 when there is one.
"""
import os
import re
import sys

# Library folder -> (CMake target, the library folders it stands on directly). The system-library
# wrappers under platform/ stand on the platform layer whose folder holds them.
LIBRARIES = {
    "platform": ("glimt_platform", []),
    "platform/audio": ("glimt_platform_audio", ["platform"]),
    "platform/gamepad": ("glimt_platform_gamepad", ["platform"]),
    "platform/http": ("glimt_platform_http", ["platform"]),
    "platform/locale": ("glimt_platform_locale", ["platform"]),
    "platform/plist": ("glimt_platform_plist", ["platform"]),
    "platform/tls": ("glimt_platform_tls", ["platform"]),
    "platform/video": ("glimt_platform_video", ["platform"]),
    "platform/camera": ("glimt_platform_camera", ["platform"]),
    "platform/codecs": ("glimt_platform_codecs", ["platform"]),
    "platform/webview": ("glimt_platform_webview", ["platform"]),
    "platform/dialogs": ("glimt_platform_dialogs", ["platform"]),
    "platform/window": ("glimt_platform_window", ["platform", "platform/gl"]),
    "platform/xdg": ("glimt_platform_xdg", ["platform"]),
    "platform/keyring": ("glimt_platform_keyring", ["platform"]),
    "platform/xml": ("glimt_platform_xml", ["platform"]),
    "platform/gl": ("glimt_platform_gl", ["platform"]),
    "platform/sensors": ("glimt_platform_sensors", ["platform"]),
    "gc": ("glimt_gc", ["platform"]),
    "foundation": ("glimt_foundation", ["gc"]),
    "shared/messages": ("glimt_player_messages", []),
    "shared/movieformat": ("glimt_movie_format", []),
    "shared/numbertext": ("glimt_number_text", ["gc"]),
    "shared/xml": ("glimt_xml_tokenizer", ["shared/numbertext", "foundation"]),
    "shared/textformat": ("glimt_text_format", ["foundation"]),
    "vm/threads": ("glimt_vmthreads", ["platform"]),
    "vm/core": ("glimt_vmcore", ["foundation", "vm/threads"]),
    "vm/exec": ("glimt_vmexec", ["vm/core"]),
    "vm/library": ("glimt_vmlibrary", ["vm/exec"]),
    "vm/embed": ("glimt_embed", ["vm/library"]),
    "vm/runner": ("glimt_runnerlib", ["vm/embed"]),
    "net/url": ("glimt_net_url", ["shared/xml", "vm/core"]),
    "net/urlstreams": ("glimt_net_urlstreams", ["net/url", "platform/http", "platform"]),
    "net/peer": ("glimt_net_peer", ["foundation"]),
    "net/connections": ("glimt_net_connections", ["foundation", "platform/tls"]),
    "net/peer/adapter": ("glimt_net_peer_adapter", ["net/peer", "net/connections"]),
    "third_party/sqlite": ("glimt_sqlite", []),
    "storage/files": ("glimt_storage_files", ["foundation"]),
    "storage": ("glimt_storage", ["storage/files", "net/url", "third_party/sqlite"]),
    "tests/support": ("glimt_testing", ["vm/core"]),
    "codecs/image/decoders": ("glimt_codec_images", []),
    "codecs/image/jxr": ("glimt_codec_jxr", []),
    "codecs/image/texture": ("glimt_codec_texture", ["codecs/image/jxr"]),
    "codecs/video": ("glimt_codec_video", []),
    "gpu3d/qeln": ("glimt_gpu3d_qeln", ["shared/messages"]),
    "gpu3d/engine": ("glimt_gpu3d_engine", ["gpu3d/qeln"]),
    "render/gpu": ("glimt_render_gpu", ["gpu3d/qeln", "platform/gl", "render/software"]),
    "gpu3d/gles": ("glimt_gpu3d_gles", ["gpu3d/engine", "render/gpu"]),
    "bitmap": ("glimt_bitmap", ["shared/movieformat", "codecs/image/decoders", "codecs/image/jxr", "codecs/image/texture", "foundation"]),
    "render/commands": ("glimt_render_commands", ["foundation"]),
    "movie": ("glimt_movie", ["render/commands", "bitmap", "text/fonts"]),
    "render/software": ("glimt_render_software", ["render/commands", "bitmap"]),
    "movie/display": ("glimt_display", ["movie", "render/software", "text/fields", "codecs/video", "legacy"]),
    "text/fonts": ("glimt_fonts", ["foundation"]),
    "text/fields/distance": ("glimt_text_distance", ["text/fonts"]),
    "text/fields": ("glimt_text_fields", ["text/fields/distance", "shared/xml", "shared/textformat"]),
    "api/text": ("glimt_api_text", ["foundation", "platform/locale"]),
    "api/system": ("glimt_api_system", ["platform/window"]),
    "legacy": ("glimt_legacy", ["render/commands", "render/software", "net/connections", "net/peer/adapter", "media/sound",
                                "shared/xml", "shared/textformat"]),
    "media/sound": ("glimt_media_sound", ["foundation"]),
    "media/streams": ("glimt_media_streams", ["net/connections", "codecs/video", "media/sound", "platform/codecs", "foundation"]),
    "media/capture": ("glimt_media_capture", ["foundation", "media/sound", "platform/audio", "platform/camera"]),
    "app/CoreScript/model": ("glimt_lab_model", []),
    "app/Interface/model": ("glimt_lab_interface", ["app/CoreScript/model"]),
    "app/CoreScript": ("glimt_lab", ["player", "app/Interface/model"]),
    "player/services": ("glimt_player_services", ["foundation"]),
    "player/input": ("glimt_player_input", ["movie/display"]),
    "player/extensions": ("glimt_player_extensions", ["shared/messages", "platform/xml"]),
    "api/display": ("glimt_api_display", ["shared/messages", "movie/display", "vm/library", "platform/window", "codecs/image/jxr"]),
    "player": ("glimt_player", ["api/text", "api/system", "media/sound", "media/streams", "media/capture", "net/url", "net/urlstreams", "net/peer/adapter", "storage", "api/display", "player/input", "player/services", "player/extensions",
                                "vm/embed", "platform/gamepad", "platform/xml", "debug/telemetry", "debug/debugger", "platform/xdg", "platform/keyring", "platform/sensors", "platform/video",
                                "gpu3d/gles"]),
    "host_ios/net": ("glimt_host_net", ["foundation", "shared/messages", "net/urlstreams", "platform/http", "platform/tls", "platform"]),
    "host_ios/audio": ("glimt_host_audio", ["media/sound", "platform/audio"]),
    "host_ios/video": ("glimt_host_video", ["platform/video"]),
    "host_ios/texture": ("glimt_host_texture", ["player"]),
    "host_ios/runtime": ("glimt_host_runtime", ["player", "host_ios/net", "host_ios/audio"]),
    "host_ios/app": ("glimt_host_app", ["player", "platform/plist", "platform/xdg", "platform/webview", "platform/dialogs",
                                       "platform/video"]),
    "debug/telemetry": ("glimt_telemetry", ["foundation"]),
    "debug/debugger": ("glimt_debugger", ["foundation"]),
    "host_ios/app/launcher": ("glimt_launcher", ["host_ios/app", "host_ios/runtime", "app/CoreScript"]),
}

# Folders whose sources one listed library compiles besides its own folder's: the laboratory's
# script classes of app/CoreScript, app/Interface and app/timeline are the one library glimt_lab.
SHARED_FOLDERS = {
    "app/Interface": "app/CoreScript",
    "app/timeline": "app/CoreScript",
}

# Folders that hold only programs: tests of the whole build, benchmarks (which may include the
# internal headers of what they time), build-time tools.
PROGRAMS = ["bench", "tests", "tools"]

# Library -> its concern folders -> the folders of the same library each may include.
FOLDERS = {
    "foundation": {
        "text": [],
        "geometry": [],
        "hash": [],
        "crypto": [],
        "memory": [],
        "log": [],
        "numeric": [],
        "containers": ["text"],
        "files": ["text"],
        "threads": ["log"],
        "process": ["files", "threads", "log", "text"],
        "net": ["containers", "numeric", "threads", "log", "text"],
    },
    # The peer-to-peer engine's support library stands under its cryptography.
    "net/peer": {
        "support": [],
        "crypto": ["support"],
        "engine": ["support", "crypto"],
        "groups": ["support", "crypto", "engine"],
    },
    # The process globals stand below the player: live players register with them.
    "player": {
        "globals": [],
    },
}

# Targets CMake makes that are no library of the tree: sources from the system, test fixtures.
FOREIGN_TARGETS = {"glimt_lzma_sdk", "glimt_lzma_sdk_encoder", "glimt_test_extension", "glimt_vibration_extension",
                   "glimt_appevents_extension"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp", ".c", ".inc")
TEST_FOLDERS = ("tests", "fuzz", "bench", "tools", "script_tests", "webview_tests")
SKIPPED_FOLDERS = {".git", "build", "node_modules"}

# Kept for the other checks that import them.
LAYERS = {folder: below for folder, (_target, below) in LIBRARIES.items()}


def folder_of(path, libraries):
    """The deepest library or shared folder that holds path, or None."""
    best = None
    for library in list(libraries) + list(SHARED_FOLDERS):
        if path.startswith(library + "/") and (best is None or len(library) > len(best)):
            best = library
    return best


def library_of(path, libraries):
    """The deepest library folder that holds path (a shared folder stands for its library), or None."""
    best = folder_of(path, libraries)
    return SHARED_FOLDERS.get(best, best)


def is_test_source(path, library):
    # The programs of a library sit in a tests/, fuzz/, bench/ or tools/ folder at its top or
    # in one of its subfolders (the core library keeps its tests beside each class).
    rest = path[len(library) + 1:].split("/")
    return any(part in TEST_FOLDERS for part in rest[:-1])


def stands_on(libraries=None):
    """Library -> every library below it (the closure of the direct lists)."""
    libraries = libraries or LIBRARIES
    closure = {}

    def below(folder, path=()):
        if folder in closure:
            return closure[folder]
        if folder in path:
            raise ValueError("the layers go round: %s" % " -> ".join(path + (folder,)))
        found = set()
        for lower in libraries.get(folder, ("", []))[1]:
            found.add(lower)
            found |= below(lower, path + (folder,))
        closure[folder] = found
        return found

    for folder in libraries:
        below(folder)
    return closure


def folder_refusal(library, path, included):
    """Why an include inside a library split into folders crosses them the wrong way, or None."""
    folders = FOLDERS.get(library)
    if folders is None:
        return None
    source = path[len(library) + 1:].split("/")[0]
    target = included[len(library) + 1:].split("/")[0]
    if source not in folders or target == source:
        return None
    if target not in folders and library == "foundation":
        return "includes %s/%s, which is not a concern folder of %s" % (library, target, library)
    if "/internal/" in included:
        return "includes the internal header of %s/%s" % (library, target)
    if target not in folders[source]:
        return "includes %s/%s, which is not below %s/%s" % (library, target, library, source)
    return None


def holders(folder, libraries):
    """The libraries whose folders hold a library's folder from outside: a listed library's folder
    above it, or the library of a shared folder it lies in."""
    found = set()
    for other in libraries:
        if folder.startswith(other + "/"):
            found.add(other)
    for shared, library in SHARED_FOLDERS.items():
        if folder == shared or folder.startswith(shared + "/"):
            found.add(library)
    return found


def upward_folder(owner, target, libraries, below):
    """The library that owner does not stand on in whose folder target lies, or None."""
    for holder in sorted(holders(target, libraries) - {owner, target}):
        if holder not in below[owner] and holder not in holders(owner, libraries):
            return holder
    return None


class Tree:
    """The files of a repository, with planted files laid over them (for the check's tests).
    What is read from disk is kept, so that several checks of one tree read it once."""

    _listings = {}
    _texts = {}

    def __init__(self, root, planted=None):
        self.root = root
        self.planted = dict(planted or {})

    def _listing(self):
        if self.root not in Tree._listings:
            paths = []
            for folder, dirs, names in os.walk(self.root):
                dirs[:] = sorted(d for d in dirs if d not in SKIPPED_FOLDERS and not d.startswith("build"))
                for name in sorted(names):
                    if name.endswith(SOURCE_SUFFIXES) or name == "CMakeLists.txt":
                        paths.append(os.path.relpath(os.path.join(folder, name), self.root))
            Tree._listings[self.root] = paths
        return Tree._listings[self.root]

    def files(self):
        listing = self._listing()
        yield from listing
        known = set(listing)
        for path in sorted(self.planted):
            if path not in known:
                yield path

    def read(self, path):
        if path in self.planted:
            return self.planted[path]
        key = (self.root, path)
        if key not in Tree._texts:
            with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as source:
                Tree._texts[key] = source.read()
        return Tree._texts[key]

    def exists(self, path):
        return path in self.planted or os.path.isfile(os.path.join(self.root, path))


# --- the build's link dependencies

CALL = re.compile(r'\b(glimt_add_library|add_library|add_executable|target_link_libraries)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)',
                  re.DOTALL)
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "OBJECT", "DEPS", "SYSTEM_LIBS", "FOLDERS"}


def cmake_targets(tree):
    """(target -> folder of the CMakeLists that makes it, target -> the targets it links)."""
    made = {}
    links = {}
    for path in tree.files():
        if os.path.basename(path) != "CMakeLists.txt":
            continue
        text = re.sub(r'#[^\n]*', '', tree.read(path))
        folder = os.path.dirname(path)
        for kind, arguments in CALL.findall(text):
            words = arguments.split()
            if not words or words[0].startswith("$"):
                continue
            target = words[0]
            if kind == "glimt_add_library":
                made.setdefault(target, folder)
                deps = []
                section = None
                for word in words[1:]:
                    if word in KEYWORDS:
                        section = word
                    elif section in ("DEPS", "SYSTEM_LIBS"):
                        deps.append(word)
                links.setdefault(target, set()).update(deps)
            elif kind in ("add_library", "add_executable"):
                made.setdefault(target, folder)
                links.setdefault(target, set())
            else:
                links.setdefault(target, set()).update(word for word in words[1:] if word not in KEYWORDS)
    return made, links


def linked_closure(target, links, seen=None):
    seen = set() if seen is None else seen
    for dep in links.get(target, ()):
        if dep not in seen:
            seen.add(dep)
            linked_closure(dep, links, seen)
    return seen


def build_refusals(tree, used, libraries):
    """Disagreements between the table and CMake; used: library -> libraries it includes."""
    made, links = cmake_targets(tree)
    by_target = {target: folder for folder, (target, _below) in libraries.items()}
    below = stands_on(libraries)
    found = []
    for target, folder in sorted(made.items()):
        if target in FOREIGN_TARGETS or target.startswith("glimt_abc_") or not target.startswith("glimt"):
            continue
        if is_test_source(folder + "/x", folder.split("/")[0]) or folder.split("/")[0] in PROGRAMS and folder not in libraries:
            continue
        if target in by_target:
            continue
        if folder == "" or folder.startswith("cmake"):
            continue
        library = library_of(folder + "/x", libraries)
        if library is not None and libraries[library][0] != target and made.get(libraries[library][0]) == folder:
            # A second target in a listed library's folder (an executable beside its library).
            continue
        found.append((folder + "/CMakeLists.txt", target,
                      "makes library %s, which tools/checks/check_layering.py does not list: add "
                      "\"%s\": (\"%s\", [the folders it stands on]) to LIBRARIES" % (target, folder, target)))
    for folder, (target, _below) in sorted(libraries.items()):
        if target not in made:
            found.append((folder, target, "is listed with target %s, which no CMakeLists.txt makes" % target))
            continue
        closure = linked_closure(target, links)
        for dep in sorted(links.get(target, ())):
            lower = by_target.get(dep)
            if lower is not None and lower not in below[folder]:
                found.append((made[target] + "/CMakeLists.txt", dep,
                              "%s links %s, which %s does not stand on" % (target, dep, folder)))
        for lower in sorted(used.get(folder, ())):
            lower_target = libraries[lower][0]
            if lower_target not in closure:
                found.append((made[target] + "/CMakeLists.txt", lower_target,
                              "%s includes %s, but %s does not link %s" % (folder, lower, target, lower_target)))
    return found


def refusals(root, planted=None, table=None):
    """The refusals of the tree at root (with planted files laid over it), by the library table
    (default LIBRARIES): (path, included header or "", why)."""
    table = table or LIBRARIES
    tree = Tree(root, planted)
    libraries = sorted(table)
    below = stands_on(table)
    found = []
    used = {}
    for path in tree.files():
        if not path.endswith(SOURCE_SUFFIXES):
            continue
        owner = library_of(path, libraries)
        top = path.split("/")[0]
        if owner is None:
            if top in PROGRAMS:
                testing = True
            else:
                found.append((path, "", "belongs to no library: list its folder in LIBRARIES of "
                              "tools/checks/check_layering.py"))
                continue
        else:
            # A shared folder's programs sit in its own tests/ folder.
            testing = is_test_source(path, folder_of(path, libraries))
        for included in INCLUDE.findall(tree.read(path)):
            target = library_of(included, libraries)
            if target is None:
                if included.split("/")[0] not in PROGRAMS and "/" in included and tree.exists(included):
                    found.append((path, included, "includes a folder that belongs to no library"))
                continue
            if (owner is None and top != "bench") or (owner is not None and target != owner):
                # Benchmarks measure the internals of the library they time.
                if "/internal/" in included:
                    found.append((path, included, "includes another library's internal header"))
                    continue
            if owner is None or testing:
                continue
            if target == owner:
                why = folder_refusal(owner, path, included)
                if why:
                    found.append((path, included, why))
                continue
            if target not in below[owner]:
                found.append((path, included, "includes %s, which %s does not stand on" % (target, owner)))
                continue
            holder = upward_folder(owner, target, libraries, below)
            if holder:
                found.append((path, included, "includes %s, which lies in the folder of %s, a library %s does not "
                              "stand on: give what several layers share a folder of its own below all its users"
                              % (target, holder, owner)))
                continue
            used.setdefault(owner, set()).add(target)
    return found + build_refusals(tree, used, table)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    try:
        found = refusals(os.path.abspath(root))
    except ValueError as error:
        print("check_layering: %s" % error)
        return 1
    for path, included, why in found:
        print("%s: \"%s\": %s" % (path, included, why) if included else "%s: %s" % (path, why))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
