# The main job: load Quib into a Tk interpreter and show what it offers.
lappend auto_path $env(QUIB_PKG_DIR)
package require Quib
wm withdraw .

puts "Quib [quib version] (Tcl [info patchlevel], Tk $tk_patchLevel)"
puts "script libraries: $gimgHome ($quibAppScripts)"
puts "display: [winfo screen .], depth [winfo depth .], [winfo visual .]"
set commands {}
foreach cmd {quib gimg calc rimage etran winmsg quib.selection quib.listconcat} {
    if {[info commands $cmd] ne ""} {lappend commands $cmd}
}
puts "commands: $commands"
puts "calc: [calc]"

exit
