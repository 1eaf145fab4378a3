#!/usr/bin/env bash
# Shapefiles and their tables: one million points with a five-field table,
# read and written back, side by side in one run with OGR:
#   - quib: shape.create and gtable.create from the files, then save both;
#   - ogr2ogr copying the shapefile (read and write);
#   - ogrinfo -al -so (the read alone, with its summary).
# Figures: wall seconds and peak resident MB of each whole process.
#   bench/vector.sh [build-dir]
set -euo pipefail
case "${1:-}" in -*) echo "usage: $0 [build-dir]" >&2; exit 2;; esac
[ $# -le 1 ] || { echo "usage: $0 [build-dir]" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/../tools/xvfb-run.sh" "$0" "$@"
fi
build=$(cd "${1:-build}" && pwd)
work=${PEERS_WORK:-/tmp/peers}/out/vector
mkdir -p "$work"
export QUIB_PKG_DIR="$build/Quib"
failed=0

measure() {
    local name=$1
    shift
    local log
    log=$(mktemp)
    if ! /usr/bin/time -v "$@" > /dev/null 2> "$log"; then
        echo "$name failed:"
        cat "$log"
        failed=1
    else
        awk -F': ' -v name="$name" '
            /Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; wall = s}
            /Maximum resident set size/ {rss = $2 / 1024}
            END {printf "%-36s %8.3f s %9.1f MB\n", name, wall, rss}' "$log"
    fi
    rm -f "$log"
}

# One million points with a table of a text, two numbers, a date and a
# flag, made once by OGR with a fixed seed.
if [ ! -f "$work/pts.shp" ]; then
    /usr/bin/python3 - "$work/pts.shp" <<'PY'
import sys, random
from osgeo import ogr
ogr.UseExceptions()
random.seed(7)
ds = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(sys.argv[1])
lyr = ds.CreateLayer("pts", geom_type=ogr.wkbPoint)
for name, t, w, p in (("NAME", ogr.OFTString, 12, 0), ("CLASS", ogr.OFTInteger, 4, 0),
                      ("VALUE", ogr.OFTReal, 12, 3), ("SEEN", ogr.OFTDate, 8, 0), ("OK", ogr.OFTString, 1, 0)):
    f = ogr.FieldDefn(name, t); f.SetWidth(w); f.SetPrecision(p); lyr.CreateField(f)
defn = lyr.GetLayerDefn()
lyr.StartTransaction()
for i in range(1000000):
    feat = ogr.Feature(defn)
    feat.SetField(0, "p%d" % i); feat.SetField(1, i % 17); feat.SetField(2, random.uniform(0, 1e6))
    feat.SetField(3, 2000 + i % 25, 1 + i % 12, 1 + i % 28, 0, 0, 0, 0); feat.SetField(4, "T" if i % 2 else "F")
    g = ogr.Geometry(ogr.wkbPoint); g.AddPoint_2D(random.uniform(0, 1e6), random.uniform(0, 1e6))
    feat.SetGeometry(g)
    lyr.CreateFeature(feat)
lyr.CommitTransaction()
ds = None
PY
fi

cat > "$work/copy.tcl" <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
shape.create s -file $work/pts.shp
gtable.create t -file $work/pts.dbf
s save $work/quib.shp
t save $work/quib.dbf
exit
TCL
cat > "$work/read.tcl" <<TCL
lappend auto_path \$env(QUIB_PKG_DIR)
package require Quib
shape.create s -file $work/pts.shp
gtable.create t -file $work/pts.dbf
puts "[s count] [t count] [s bbox]"
exit
TCL

echo "1,000,000 points with a five-field table (wall s, peak MB)"
for round in 1 2 3; do
    echo "round $round"
    measure "quib read + write (shp, shx, dbf)" tclsh8.6 "$work/copy.tcl"
    measure "ogr2ogr copy" sh -c "rm -f $work/ogr.*; ogr2ogr -f 'ESRI Shapefile' $work/ogr.shp $work/pts.shp"
    measure "quib read" tclsh8.6 "$work/read.tcl"
    measure "ogrinfo -al -so (read)" ogrinfo -al -so "$work/pts.shp"
done

# What we wrote is what OGR reads from the original.
for ext in shp shx dbf; do
    cmp -s "$work/pts.$ext" "$work/quib.$ext" && echo "quib.$ext: same bytes as the input" ||
        { echo "quib.$ext differs from the input"; failed=1; }
done
exit $failed
