# program.lib: procedures of the application interpreter.

# Long work calls these when the console asks it to pause or abort; an
# application may redefine them.
if {[info commands quib.pause] eq ""} {
    proc quib.pause {} {}
}
if {[info commands quib.abort] eq ""} {
    proc quib.abort {} {}
}

# Progress meter: the console library draws a real bar; without a console
# window the meter calls do nothing.
if {[info commands meter.set] eq ""} {
    proc meter.set {w value {text {}}} {}
}
if {[info commands meter.reset] eq ""} {
    proc meter.reset {w} {}
}

# A question to the user with buttons; the answer is the index of the
# button. A script without a user at a screen gets the default answer, and
# the question goes to standard error.
if {[info commands quib.dialog] eq ""} {
    proc quib.dialog {w title text bitmap default args} {
        if {$::tcl_interactive && [info commands tk_dialog] ne ""} {
            return [tk_dialog $w $title $text $bitmap $default {*}$args]
        }
        puts stderr $text
        return $default
    }
}
# Shown while long work keeps the application busy.
if {[info commands _busyIcon] eq ""} {
    proc _busyIcon {} {}
}
