#!/usr/bin/env bash
# Shapefiles and their tables: one million points with a five-field table,
# read and written back, side by side in one run with OGR:
#   - quib: shape.create and gtable.create from the files, then save both;
#   - ogr2ogr copying the shapefile (read and write);
#   - ogrinfo -al -so (the read alone, with its summary).
# Figures: wall and CPU seconds and peak resident MB of each whole process
# (medians of the rounds).
#   bench/vector.sh [--rounds N] [BUILD_DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
bench_display
work=${PEERS_WORK:-/tmp/peers}/out/vector
mkdir -p "$work" || exit 2
export QUIB_PKG_DIR="$BUILD/Quib"

# One million points with a table of a text, two numbers, a date and a
# flag, made once by OGR with a fixed seed.
if [ ! -f "$work/pts.shp" ]; then
    /usr/bin/python3 - "$work/pts.shp" <<'PY' || { rm -f "$work"/pts.*; exit 2; }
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

printf "%-44s %8s %8s %8s\n" "1,000,000 points with a five-field table" wall_s cpu_s peak_MB
bench_row "quib read + write (shp, shx, dbf)" bench_rounds tclsh8.6 "$work/copy.tcl"
bench_row "ogr2ogr copy" bench_rounds sh -c "rm -f $work/ogr.*; ogr2ogr -f 'ESRI Shapefile' $work/ogr.shp $work/pts.shp"
bench_row "quib read" bench_rounds tclsh8.6 "$work/read.tcl"
bench_row "ogrinfo -al -so (read)" bench_rounds ogrinfo -al -so "$work/pts.shp"

# What we wrote is what OGR reads from the original.
for ext in shp shx dbf; do
    cmp -s "$work/pts.$ext" "$work/quib.$ext" && echo "quib.$ext: same bytes as the input" ||
        { echo "quib.$ext differs from the input"; BENCH_FAILED=1; }
done
bench_finish
