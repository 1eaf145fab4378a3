# Band statistics of raster files, one line per file: the script of the
# batch recipe in README.md, run once per file (or once for several).
#   tclsh8.6 batch-stats.tcl FILE...
package require Quib
foreach file $argv {
    set t [rimage open $file]
    puts "$file [rimage hist -imgid $t -list stats]"
    rimage close $t
}
