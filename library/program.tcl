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
