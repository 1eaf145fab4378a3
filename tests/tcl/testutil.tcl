# Shared set-up of the script-interface tests: loads the package from the
# build tree and offers small helpers.
package require tcltest 2.5
namespace import -force ::tcltest::*

if {![info exists ::env(QUIB_PKG_DIR)]} {
    error "QUIB_PKG_DIR must name the built package directory"
}
# In a sanitizer build tclsh runs with the sanitizer runtime preloaded.
# Child processes that load the package need it too; the other tools the
# tests run (gdalinfo, python, ...) are left without it.
set ::childEnv {}
if {[info exists ::env(QUIB_SANITIZER)] && [info exists ::env(LD_PRELOAD)]} {
    set ::childEnv [list env LD_PRELOAD=$::env(LD_PRELOAD)]
    unset ::env(LD_PRELOAD)
}
testConstraint sanitizer [info exists ::env(QUIB_SANITIZER)]
lappend ::auto_path $::env(QUIB_PKG_DIR)
package require Quib
# Without a display the package runs without Tk.
if {[llength [info commands wm]]} {
    wm withdraw .
}
testConstraint script [expr {[auto_execok script] ne ""}]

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

# Runs script in a new process of a program that evaluates a script file
# (-program, by default this tclsh), with the words of args as its
# arguments; answers the exit status (0, the code, or the name of the
# signal that ended it) and everything it wrote to stdout and stderr. The
# script finds the package on its auto_path.
# -input TEXT is the child's standard input; -timeout SECONDS ends a child
# that takes longer (status 124).
# -memory MB limits what the child may allocate: its address space, or
# under the sanitizer, which needs a large address space, any single
# allocation to half of it (the sanitizer's warnings about the refused
# allocations are then part of the output).
proc childRun {args} {
    set program [info nameofexecutable]
    set wrap $::childEnv
    set input {}
    while {[string match -* [lindex $args 0]]} {
        set args [lassign $args option value]
        switch -- $option {
            -program {set program $value}
            -input {set input [list << $value]}
            -timeout {set wrap [list timeout $value {*}$wrap]}
            -memory {
                if {[info exists ::env(QUIB_SANITIZER)]} {
                    lappend wrap {*}[expr {$wrap eq "" ? "env" : ""}] \
                        ASAN_OPTIONS=$::env(ASAN_OPTIONS):allocator_may_return_null=1:max_allocation_size_mb=[expr {$value / 2}]:log_path=stderr
                } else {
                    set wrap [list sh -c "ulimit -v [expr {$value * 1024}]; exec \"\$@\"" sh {*}$wrap]
                }
            }
            default {error "childRun: unknown option $option"}
        }
    }
    set args [lassign $args script]
    set file [file join $::scratch child-[incr ::childCount].tcl]
    set f [open $file w]
    puts $f [list lappend auto_path $::env(QUIB_PKG_DIR)]
    puts $f $script
    close $f
    set status 0
    if {[catch {exec {*}$wrap $program $file {*}$args {*}$input 2>@1} out opts]} {
        set code [dict get $opts -errorcode]
        switch -- [lindex $code 0] {
            CHILDSTATUS - CHILDKILLED {set status [lindex $code 2]}
            default {return -options $opts $out}
        }
        regsub {\n?(child process exited abnormally|child killed: [^\n]*)$} $out {} out
    }
    return [list $status $out]
}
