# The main job: a land-cover classification of a multispectral scene.
# Opens the sample (4 bands, 384 x 384, UTM 10N at 30 m), gathers the
# statistics of its training areas with rimage gstat, classifies it with
# rimage classify (maximum likelihood), clusters it with rimage gisoc,
# opens both class images and prints a summary of the classes against the
# scene's truth map. The class images and feature files are written to
# $env(QUIB_MAIN_OUT); the images are shown when examples/display.tcl
# offers showImage.
lappend auto_path $env(QUIB_PKG_DIR)
package require Quib
wm withdraw .

puts "Quib [quib version] (Tcl [info patchlevel], Tk $tk_patchLevel)"
puts "display: [winfo screen .], depth [winfo depth .], [winfo visual .]"
set commands {}
foreach cmd {quib gimg calc rimage etran winmsg quib.selection quib.listconcat stats.create eigen.create iso.create} {
    if {[info commands $cmd] ne ""} {lappend commands $cmd}
}
puts "commands: $commands"

set here [file dirname [file normalize [info script]]]
set out [expr {[info exists env(QUIB_MAIN_OUT)] ? $env(QUIB_MAIN_OUT) : [file join [pwd] quib-main-job]}]
file mkdir $out

set displayScript [file join $here display.tcl]
if {[file exists $displayScript]} {source $displayScript}
# With a display, an image is shown with a stretch and a screenshot of
# its window saved beside the other outputs.
proc show {tag title file {bands 1}} {
    if {![llength [info commands showImage]]} return
    set shot [showImage $tag $title [file join $::out $file] $bands]
    if {$shot ne ""} {puts "shown: $title; screenshot $shot"}
}

# Runs a step and reports its time.
proc step {what script} {
    set t0 [clock milliseconds]
    uplevel 1 $script
    puts [format "%-46s %6d ms" $what [expr {[clock milliseconds] - $t0}]]
}

# The sample ships compressed; its TIFF files go to the output folder.
foreach name {scene truth train} {
    set fp [open [file join $here data $name.tif.gz] rb]
    set bytes [zlib gunzip [read $fp]]
    close $fp
    set fp [open [file join $out $name.tif] wb]
    puts -nonewline $fp $bytes
    close $fp
}
set names {water forest grass {bare soil} town crops}

set scene [rimage open [file join $out scene.tif]]
set truth [rimage open [file join $out truth.tif]]
set train [rimage open [file join $out train.tif]]
puts "scene [rimage cget $scene -file]: [rimage cget $scene -rows] x [rimage cget $scene -columns] x\
      [rimage cget $scene -nbands] [rimage cget $scene -pixel], [rimage cget $scene -mapid]"
show $scene "scene (blue, green, red)" scene-shown.tif 3

# Training statistics: one entry per class, from the pixels of the
# training map that carry its number.
set sta [file join $out training.sta]
file delete $sta
step "rimage gstat, [llength $names] training classes" {
    foreach name $names k {1 2 3 4 5 6} {
        rimage gstat -in $scene -out $sta -mask $train -maskid $k -stat $name
    }
}
stats.create training -file $sta
puts "training statistics $sta:"
for {set k 0} {$k < [training count]} {incr k} {
    lassign [training iteminfo $k] id n name
    puts [format "  %-10s %5d pixels, means %s" $name $n [join [lmap m [training mean $k] {format %6.1f $m}] ""]]
}

# Supervised: maximum likelihood into a Windows bitmap coloured after the
# class means of the first three bands named (red, green, blue).
set classified [file join $out classified.bmp]
file delete $classified
step "rimage classify -o MAHALANOBIS" {
    rimage classify -in $scene -out $classified -stat $sta -ib 3-1,4 -o MAHALANOBIS -tshd 20
}

# Unsupervised: at most 8 clusters from every second pixel of every second
# row, then every pixel.
set clusters [file join $out clusters.bmp]
set ftr [file join $out clusters.ftr]
file delete $clusters $ftr
step "rimage gisoc -nc 8 -sk 2" {
    rimage gisoc -in $scene -out $clusters -b 3-1,4 -nc 8 -sk 2 -nr 10 -f $ftr
}

# The confusion of a class image with the truth map: class * 16 + truth in
# a memory image, counted by the histogram.
proc confusion {classTag truthTag} {
    rimage open conf MBSQ -rows [rimage cget $truthTag -rows] -columns [rimage cget $truthTag -columns] \
        -nbands 1 -pixel BYTE
    rimage bind -file conf -obj confBound
    confBound = $classTag
    confBound * 16
    confBound + $truthTag
    confBound unbind
    set bins [lindex [rimage hist -imgid conf -list hist] 0]
    rimage close conf
    set table {}
    for {set v 0} {$v < 256} {incr v} {
        set n [lindex $bins $v]
        if {$n > 0} {dict set table [expr {$v / 16}] [expr {$v % 16}] $n}
    }
    return $table
}

set total [expr {[rimage cget $truth -rows] * [rimage cget $truth -columns]}]
set ml [rimage open $classified]
show $ml "maximum likelihood classes" ml-shown.tif
puts "maximum likelihood classes ($classified):"
set agree 0
dict for {class row} [confusion $ml $truth] {
    set n [tcl::mathop::+ {*}[dict values $row]]
    set right [expr {[dict exists $row [expr {$class + 1}]] ? [dict get $row [expr {$class + 1}]] : 0}]
    incr agree $right
    set label [expr {$class < [llength $names] ? [lindex $names $class] : "unknown"}]
    puts [format "  %d %-10s %6d pixels, %5.1f%% of them right" $class $label $n [expr {100.0 * $right / $n}]]
}
puts [format "  agreement with the truth map: %.2f%%" [expr {100.0 * $agree / $total}]]

set iso [rimage open $clusters]
show $iso "clusters" clusters-shown.tif
iso.create clustering -file $ftr
puts "clusters ($clusters, [clustering count] classes):"
set pure 0
dict for {class row} [confusion $iso $truth] {
    set best 0
    set bestTruth 0
    dict for {t n} $row {
        if {$n > $best} {lassign [list $n $t] best bestTruth}
    }
    incr pure $best
    set n [tcl::mathop::+ {*}[dict values $row]]
    puts [format "  %d %6d pixels, %5.1f%% of them %s" $class $n [expr {100.0 * $best / $n}] \
        [lindex $names [expr {$bestTruth - 1}]]]
}
puts [format "  purity against the truth map: %.2f%%" [expr {100.0 * $pure / $total}]]

foreach tag [list $ml $iso $scene $truth $train] {rimage close $tag}
puts "written to $out: [lsort [glob -tails -directory $out *]]"
exit
