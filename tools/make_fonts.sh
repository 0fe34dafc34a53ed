#!/bin/sh
# Copies the two text typefaces, unmodified, from Debian's font packages into
# resources/, with their licence texts beside them, then checks the result.
#   apt-get install fonts-league-spartan fonts-quicksand python3-fonttools
set -eu

here=$(cd "$(dirname "$0")" && pwd)
res="$here/../resources"
mkdir -p "$res/licenses"

# Panel captions: an OpenType font with CFF outlines.
riviera_pkg=fonts-league-spartan
riviera_src=/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Regular.otf
# The default sans-serif: a TrueType font.
vds_pkg=fonts-quicksand
vds_src=/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf

copy_font() { # package, source file, target name
    pkg=$1 src=$2 target=$3
    if [ ! -f "$src" ]; then
        echo "missing $src: apt-get install $pkg" >&2
        exit 1
    fi
    cp "$src" "$res/$target"
    {
        echo "$target is $(basename "$src") from the Debian package $pkg"
        echo "(version $(dpkg-query -W -f='${Version}' "$pkg")), copied unmodified."
        echo "Its licence and copyright, as given in /usr/share/doc/$pkg/copyright:"
        echo
        cat "/usr/share/doc/$pkg/copyright"
    } > "$res/licenses/$target.LICENSE.txt"
    echo "copied $src -> resources/$target"
}

copy_font "$riviera_pkg" "$riviera_src" Riviera.otf
copy_font "$vds_pkg" "$vds_src" VDS.ttf

/usr/bin/python3 "$here/check_resources.py" fonts
