# The main job: load Quib into a Tk interpreter, make a two-band scene,
# store it as a band-sequential file, compute its statistics and write a
# derived image from it.
lappend auto_path $env(QUIB_PKG_DIR)
package require Quib
wm withdraw .

puts "Quib [quib version] (Tcl [info patchlevel], Tk $tk_patchLevel)"
puts "display: [winfo screen .], depth [winfo depth .], [winfo visual .]"
set commands {}
foreach cmd {quib gimg calc rimage etran winmsg quib.selection quib.listconcat} {
    if {[info commands $cmd] ne ""} {lappend commands $cmd}
}
puts "commands: $commands"

set out [expr {[info exists env(QUIB_MAIN_OUT)] ? $env(QUIB_MAIN_OUT) : [file join [pwd] quib-main-job]}]
file mkdir $out
set sceneFile [file join $out scene.bsq]
set derivedFile [file join $out derived.bsq]

# A 512 x 512 scene: band 1 rings around the centre, band 2 a ramp.
rimage configure -file $sceneFile -imgid BSQ -pixel BYTE -rows 512 -columns 512 -nbands 2 -mapid UTM10 \
    -x0 500000 -y0 4200000 -dx 30 -dy -30
rimage create 1
set scene [rimage open $sceneFile]
rimage bind -file $scene -obj scene
scene bands 1:1
scene = 6
scene ring
scene bands 2:2
scene initxy 0.25 0.25 0 0
scene unbind
rimage flush $scene

puts "scene $sceneFile ([rimage cget $scene -rows] x [rimage cget $scene -columns] x [rimage cget $scene -nbands] [rimage cget $scene -pixel])"
foreach band [rimage hist -imgid $scene -list stats] n {1 2} {
    lassign $band std mean min max
    puts [format "  band %d: mean %8.3f  std %8.3f  min %5.1f  max %5.1f" $n $mean $std $min $max]
}

# With a display, the scene is shown with a stretch and a screenshot of it
# saved beside the other outputs.
source [file join [file dirname [info script]] display.tcl]
set shot [showImage $scene "Quib main job: scene" [file join $out scene-shown.tif]]
if {$shot ne ""} {puts "shown on [winfo screen .]; screenshot $shot"}

# The derived image: the difference of the two bands, as floats.
rimage configure -file $derivedFile -imgid BSQ -pixel FLOAT -nbands 1
rimage create 1
set derived [rimage open $derivedFile]
rimage bind -file $derived -obj derived -bands 1:1
derived = $scene
derived bands 1:2
derived - $scene
derived unbind
set stats [lindex [rimage hist -imgid $derived -list stats] 0]
lassign $stats std mean min max
puts [format "derived %s: band 1 - band 2, mean %.3f std %.3f range %.1f .. %.1f" $derivedFile $mean $std $min $max]
rimage close $derived
rimage close $scene
exit
