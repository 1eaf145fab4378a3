# Runs the script-interface tests and exits non-zero when any test fails.
#   tclsh all.tcl ?-file PATTERN? ?-dir DIRECTORY?
set testDir [file dirname [file normalize [info script]]]
set pattern *.test
foreach {option value} $argv {
    switch -- $option {
        -file {set pattern $value}
        -dir {set testDir [file normalize $value]}
        default {puts stderr "all.tcl: unknown option $option"; exit 2}
    }
}
if {![llength [glob -nocomplain -directory $testDir -- $pattern]]} {
    puts stderr "all.tcl: no test file matches $pattern in $testDir"
    exit 2
}
# tcltest reads ::argv as its own options.
set argv {}
package require tcltest 2.5
tcltest::configure -testdir $testDir -file $pattern -verbose {body error skip}
exit [tcltest::runAllTests]
