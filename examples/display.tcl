# Showing a RAM image on the screen: a gimg image with a linear stretch
# in a window of its own, and a screenshot of that window saved as a TIFF
# file, so that the picture can be looked at without a screen as well.
#
#   source display.tcl
#   showImage TAG TITLE OUTFILE ?BANDS?
#
# TAG names a RAM image, BANDS the bands shown (for example 1/2/3 for a
# colour composite; 1 by default). Returns the file written, or "" when
# there is no display.

proc showImage {tag title outFile {bands 1}} {
    if {[catch {winfo screen .}] || [info commands rimage] eq ""} {
        return ""
    }
    set w .show[incr ::showImageCount]
    toplevel $w
    wm title $w $title
    set g [image create gimg -file $tag -comb $bands]
    $g enhance linear
    canvas $w.c -width [image width $g] -height [image height $g] -highlightthickness 0 -bd 0
    $w.c create image 0 0 -image $g -anchor nw
    pack $w.c
    # Mapped, then drawn.
    tkwait visibility $w.c
    update

    # The window's pixels come back as a memory image of red, green and
    # blue, copied into a new TIFF file.
    set shot [rimage canvas $w.c showImageShot]
    set rows [rimage cget $shot -rows]
    set columns [rimage cget $shot -columns]
    set saved {}
    foreach spec [rimage configure] {
        lappend saved [lindex $spec 0] [lindex $spec 4]
    }
    rimage configure -file $outFile -imgid TIFF -pixel BYTE -rows $rows -columns $columns -nbands 3 -mapid GRID
    rimage create 1
    rimage configure {*}$saved
    set file [rimage open $outFile]
    rimage bind -file $file -obj showImageFile -bands 1-3:1-3
    showImageFile = $shot
    showImageFile unbind
    rimage flush $file
    rimage close $file
    rimage close $shot
    return $outFile
}
