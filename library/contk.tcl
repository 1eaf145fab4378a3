# contk.lib: the console window of a console interpreter. Lines typed here
# are evaluated in the paired application interpreter (conAppRec); the
# package's output arrives through tkConsoleOutput, its input requests
# through tkConsoleInput, its progress through meter.set and meter.reset.
# Only Tk and the console commands are used: a console of the auxiliary
# thread has nothing else.

namespace eval ::quibcon {
    variable history {}   ;# commands typed, oldest first
    variable histPos 0    ;# position while walking the history
    variable buffer ""    ;# lines of a command that is not complete yet
    variable waiting 0    ;# a console read waits for a line
    variable input ""     ;# the line handed to that read
    variable colors {
        stdout #000000
        stderr #c00000
        stdin  #0030b0
        result #006000
    }
}

# ----------------------------------------------------------------- window

# Whether a widget is still there; after the window is gone, Tk's commands
# only answer errors.
proc ::quibcon::alive {w} {
    expr {![catch {winfo exists $w} e] && $e}
}

proc ::quibcon::build {} {
    variable colors
    menu .menubar -tearoff 0
    .menubar add cascade -label Console -menu .menubar.console -underline 0
    menu .menubar.console -tearoff 0
    .menubar.console add command -label Clear -accelerator Ctrl+L -command clear
    .menubar.console add command -label Hide -command hide
    .menubar.console add separator
    .menubar.console add command -label Pause -command {quib status 2}
    .menubar.console add command -label Resume -command {quib status 0}
    .menubar.console add command -label Abort -command {quib status 3}
    .menubar.console add separator
    .menubar.console add command -label Close -command {destroy .}
    . configure -menu .menubar

    frame .status -borderwidth 1 -relief sunken
    frame .status.info
    label .status.info.text -anchor w -width 24
    ttk::style configure Quibcon.Horizontal.TProgressbar -background #3070c0
    ttk::progressbar .status.info.meter -orient horizontal -length 160 \
        -maximum 1.0 -value 0 -style Quibcon.Horizontal.TProgressbar
    label .status.state -anchor e -width 8
    label .status.slot -anchor e -text "# [quib identify]"
    pack .status.info.meter -side left -padx 2 -pady 2
    pack .status.info.text -side left -fill x -expand 1
    pack .status.info -side left -fill x -expand 1
    pack .status.slot .status.state -side right -padx 4

    frame .in
    label .in.prompt -text % -width 3 -anchor e
    entry .in.entry -relief sunken -font TkFixedFont
    pack .in.prompt -side left
    pack .in.entry -side left -fill x -expand 1

    text .text -width 80 -height 24 -wrap char -font TkFixedFont \
        -yscrollcommand {.sb set} -state disabled -takefocus 0
    scrollbar .sb -command {.text yview}
    foreach {tag color} $colors {
        .text tag configure $tag -foreground $color
    }
    .text mark set out end
    .text mark gravity out right

    pack .status -side bottom -fill x
    pack .in -side bottom -fill x
    pack .sb -side right -fill y
    pack .text -side left -fill both -expand 1

    bind .in.entry <Return> ::quibcon::submit
    bind .in.entry <KP_Enter> ::quibcon::submit
    bind .in.entry <Up> {::quibcon::walk -1; break}
    bind .in.entry <Down> {::quibcon::walk 1; break}
    bind .in.entry <Control-l> {clear; break}
    # The console that has the focus receives the package's output.
    bind . <FocusIn> {if {"%W" eq "."} setConStdIO}
    # A read that waits for a line must not outlive the window.
    bind . <Destroy> {if {"%W" eq "."} {set ::quibcon::waiting 0}}
    focus .in.entry
}

# Inserts text at the output mark; where tkConsoleXY moved the mark inside
# earlier output, the text overwrites it as on a terminal.
proc ::quibcon::insert {text tag} {
    set w .text
    if {![::quibcon::alive $w]} return
    $w configure -state normal
    if {[$w compare out >= "end - 1c"]} {
        $w insert out $text $tag
    } else {
        set first 1
        foreach line [split $text \n] {
            if {!$first} {
                if {[$w compare "out lineend" >= "end - 1c"]} {
                    $w mark set out "end - 1c"
                    $w insert out \n $tag
                } else {
                    $w mark set out "out + 1 line linestart"
                }
            }
            set first 0
            if {$line eq ""} continue
            set room [string length [$w get out "out lineend"]]
            set n [expr {min($room, [string length $line])}]
            if {$n > 0} {$w delete out "out + $n c"}
            $w insert out $line $tag
        }
    }
    $w configure -state disabled
    $w see out
}

# ------------------------------------------------------------------ input

proc ::quibcon::submit {} {
    variable waiting
    variable buffer
    variable history
    variable histPos
    set line [.in.entry get]
    .in.entry delete 0 end
    if {$waiting} {
        insert $line\n stdin
        variable input $line
        set waiting 0
        return
    }
    insert "[.in.prompt cget -text] $line\n" stdin
    append buffer $line \n
    if {![info complete $buffer]} {
        .in.prompt configure -text >
        return
    }
    .in.prompt configure -text %
    set cmd [string trimright $buffer \n]
    set buffer ""
    if {[string trim $cmd] eq ""} return
    lappend history $cmd
    set histPos [llength $history]
    set code [catch {conAppRec $cmd} result]
    if {![::quibcon::alive .text]} return
    if {$code == 1} {
        insert $result\n stderr
    } elseif {$result ne ""} {
        insert $result\n result
    }
}

proc ::quibcon::walk {step} {
    variable history
    variable histPos
    set n [llength $history]
    set histPos [expr {max(0, min($n, $histPos + $step))}]
    .in.entry delete 0 end
    if {$histPos < $n} {
        .in.entry insert 0 [lindex $history $histPos]
    }
}

# --------------------------------------------- procedures the package calls

proc tkConsoleOutput {channel text} {
    ::quibcon::insert $text [expr {$channel eq "stderr" ? "stderr" : "stdout"}]
}

# Waits for a line typed into the console and leaves it in consoleCmdLine.
proc tkConsoleInput {{oneChar 0}} {
    set ::consoleCmdLine ""
    if {![::quibcon::alive .in.entry]} return
    set ::quibcon::waiting 1
    .in.prompt configure -text [expr {$oneChar ? "?" : ">>"}]
    focus .in.entry
    vwait ::quibcon::waiting
    if {[::quibcon::alive .in.prompt]} {
        .in.prompt configure -text %
    }
    set ::consoleCmdLine $::quibcon::input
    set ::quibcon::input ""
}

# Lines and columns count from 0, as on a terminal.
proc tkConsoleXY {x y} {
    set w .text
    if {![::quibcon::alive $w]} return
    set line [expr {$y + 1}]
    $w configure -state normal
    while {[lindex [split [$w index "end - 1c"] .] 0] < $line} {
        $w insert "end - 1c" \n
    }
    set len [string length [$w get $line.0 "$line.0 lineend"]]
    if {$len < $x} {
        $w insert "$line.0 lineend" [string repeat " " [expr {$x - $len}]]
    }
    $w mark set out $line.$x
    $w configure -state disabled
}

proc clear {} {
    if {![::quibcon::alive .text]} return
    .text configure -state normal
    .text delete 1.0 end
    .text mark set out end
    .text configure -state disabled
}

# Progress meter: value runs from 0 to 1.
proc meter.set {w value {text {}}} {
    if {![::quibcon::alive $w] || ![string is double -strict $value]} return
    $w configure -value [expr {max(0.0, min(1.0, double($value)))}]
    .status.info.text configure -text $text
    update idletasks
}

proc meter.reset {w} {
    if {![::quibcon::alive $w]} return
    $w configure -value 0
    .status.info.text configure -text ""
    update idletasks
}

# Long work polls the console: status 2 holds it here until the status
# changes (Resume or Abort), status 3 ends it; the abort is taken once.
proc quib.pause {} {
    if {[::quibcon::alive .status.state]} {.status.state configure -text Paused}
    while {[quib status] == 2 && [::quibcon::alive .status]} {
        after 50
        update
    }
    if {[::quibcon::alive .status.state]} {.status.state configure -text ""}
}

proc quib.abort {} {
    if {[::quibcon::alive .status.state]} {.status.state configure -text Aborted}
    quib status 0
}

::quibcon::build
setConStdIO
