# Shared set-up of the gimg tests: a canvas at the top left of the screen
# and helpers that make images, show them and read the screen back.

# The canvas shows the image under test.
wm deiconify .
wm geometry . +0+0
canvas .c -width 80 -height 60 -highlightthickness 0 -bd 0 -bg #ff00ff
pack .c
update


# A memory image of a sample type filled band by band, row by row.
proc makeImage {tag pixel rows columns bands values} {
    rimage open $tag MBSQ -rows $rows -columns $columns -nbands $bands -pixel $pixel
    rimage data -in $tag -data "BSQH 1 $bands 0 [expr {$columns - 1}] 0 [expr {$rows - 1}] $values"
    return $tag
}

# Shows a gimg alone at 0,0 of the canvas.
proc show {g} {
    .c delete all
    .c create image 0 0 -image $g -anchor nw
    update
}

# Red, green and blue of the screen pixels of a canvas rectangle, row by
# row, as one flat list.
proc screen {x y w h {canvas .c}} {
    update
    rimage canvas $canvas shot $x $y $w $h window
    rimage bind -file shot -obj shotPixels
    set out {}
    for {set j 0} {$j < $h} {incr j} {
        for {set i 0} {$i < $w} {incr i} {
            lappend out {*}[shotPixels vget $i $j {1 2 3}]
        }
    }
    shotPixels unbind
    return $out
}

# The grey levels of a row of screen pixels (red, green and blue equal).
proc greys {x y w {h 1} {canvas .c}} {
    set out {}
    foreach {r g b} [screen $x $y $w $h $canvas] {
        lappend out [expr {$r == $g && $g == $b ? $r : "$r/$g/$b"}]
    }
    return $out
}

# Red, green and blue bytes of a file, as a flat list.
proc fileRgb {path} {
    set fd [open $path rb]
    binary scan [read $fd] cu* bytes
    close $fd
    return $bytes
}

proc cleanImages {} {
    foreach i [image names] {
        if {[image type $i] eq "gimg"} {image delete $i}
    }
    .c delete all
    foreach tag [rimage list tag] {
        while {![catch {rimage close $tag}]} {}
    }
}
