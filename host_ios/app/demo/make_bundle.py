"""Writes the demo application bundle: Info.plist (through plistlib), the application
descriptor document and the root movie.

    make_bundle.py <root movie .zkt> <bundle folder> [--binary] [--render-mode MODE]
        [--initial-window XML]

--binary writes the property list in the binary form; --render-mode sets the initial window's
render mode ("cpu" when not given); --initial-window adds its elements to the descriptor's
initialWindow.
"""

import os
import plistlib
import shutil
import sys

DESCRIPTOR = """<?xml version="1.0" encoding="utf-8"?>
<application xmlns="http://ns.korva.com/qor/application/33.1">
  <id>com.korva.demo</id>
  <versionNumber>1.2.0</versionNumber>
  <initialWindow><content>demo.zkt</content>{window}</initialWindow>
</application>
"""

INFO = {
    "CFBundleExecutable": "Demo",
    "CFBundleIdentifier": "com.korva.demo",
    "CFBundleShortVersionString": "1.2.0",
    "CTInitialWindowContent": "demo.zkt",
    "CTInitialWindowTitle": "Glimt demo",
    "CTNamespaceURI": "http://ns.korva.com/qor/application/33.1",
    "CTAspectRatio": "landscape",
    "CTAutoOrients": True,
    "UIStatusBarHidden": True,
    "renderMode": "cpu",
    "CTMaxZKTMajorVersion": 44,
}


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    movie, bundle = argv[1], argv[2]
    binary = "--binary" in argv[3:]
    mode, window = "cpu", ""
    if "--render-mode" in argv[3:-1]:
        mode = argv[argv.index("--render-mode") + 1]
        window = "<renderMode>" + mode + "</renderMode>"
    if "--initial-window" in argv[3:-1]:
        window += argv[argv.index("--initial-window") + 1]
    info = dict(INFO, renderMode=mode)
    os.makedirs(os.path.join(bundle, "META-INF", "QOR"), exist_ok=True)
    with open(os.path.join(bundle, "Info.plist"), "wb") as f:
        plistlib.dump(info, f, fmt=plistlib.FMT_BINARY if binary else plistlib.FMT_XML)
    with open(os.path.join(bundle, "META-INF", "QOR", "application.xml"), "w", encoding="utf-8") as f:
        f.write(DESCRIPTOR.format(window=window))
    shutil.copyfile(movie, os.path.join(bundle, "demo.zkt"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
