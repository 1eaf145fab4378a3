# Shared set-up of the script-interface tests: loads the package from the
# build tree and offers small helpers.
package require tcltest 2.5
namespace import -force ::tcltest::*

if {![info exists ::env(QUIB_PKG_DIR)]} {
    error "QUIB_PKG_DIR must name the built package directory"
}
lappend ::auto_path $::env(QUIB_PKG_DIR)
package require Quib
wm withdraw .

# Directory of the fixtures and a scratch directory for files the tests
# write.
set ::fixtures [file join [file dirname [file normalize [info script]]] .. fixtures]
# It lives in the system's temporary folder, never in the source tree, and
# goes when the file's tests are cleaned up.
set ::scratch [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] \
    quib-scratch-[pid]-[clock clicks]]
file mkdir $::scratch
proc ::tcltest::cleanupTestsHook {} {
    catch {file delete -force $::scratch}
}

# Console output of a script: everything it wrote, or only what went to the
# given channel (stdout or stderr). The package writes console output with
# puts in the console interpreter, which is this one.
proc consoleOutput {script {channel {}}} {
    rename ::puts ::tcltest_real_puts
    proc ::puts {args} {
        set nl 1
        if {[lindex $args 0] eq "-nonewline"} {
            set nl 0
            set args [lrange $args 1 end]
        }
        set chan stdout
        if {[llength $args] == 2} {set chan [lindex $args 0]}
        if {$chan ni {stdout stderr}} {
            return [::tcltest_real_puts {*}[expr {$nl ? {} : {-nonewline}}] {*}$args]
        }
        set text [lindex $args end]
        if {$nl} {append text \n}
        lappend ::consoleCapture $chan $text
    }
    set ::consoleCapture {}
    set code [catch {uplevel 1 $script} result]
    rename ::puts {}
    rename ::tcltest_real_puts ::puts
    set out ""
    foreach {chan text} $::consoleCapture {
        if {$channel eq "" || $channel eq $chan} {append out $text}
    }
    if {$code == 1} {return -code error $result}
    return $out
}
