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

# ----------------------------------------------------------------------
# Virtual displays: the raster display driver (`grass driver`, the R_*
# functions) draws into the memory image of a display, which a canvas
# shows through a gimg image. Its state lives in _comb under the canvas's
# path. vdisp.create makes one and, when none is chosen yet, makes it the
# display of the driver (the global virtural_display).
#   vdisp.create .d ?-rows 256? ?-columns 256?
proc vdisp.create {path args} {
    global _comb
    array set opt {-rows 256 -columns 256}
    foreach {name value} $args {
        if {![info exists opt($name)]} {
            error "unknown option \"$name\": should be -rows or -columns"
        }
        set opt($name) $value
    }
    if {[info commands winfo] eq ""} {
        return -code error -errorcode {QUIB NO_DISPLAY} "vdisp.create needs a display"
    }
    canvas $path -width $opt(-columns) -height $opt(-rows) -highlightthickness 0 -bd 0 -cursor crosshair
    set tag vdisp[incr ::_vdispCount]
    rimage open $tag MBSQ -rows $opt(-rows) -columns $opt(-columns) -nindices 256
    set img [image create gimg -file $tag -layer 1 -comb 1/2/3]
    $path create image 0 0 -image $img -anchor nw
    set _comb($path,class) vdisp
    set _comb($path,rimage) $tag
    set _comb($path,-image) $img
    bind $path <ButtonPress> {vdisp._press %W %b %x %y}
    bind $path <Motion> {vdisp._motion %W %x %y}
    bind $path <Destroy> {vdisp._destroy %W}
    if {![info exists ::virtural_display]} {
        set ::virtural_display $path
    }
    return $path
}

# The location procedures of the driver. With wait 1 they wait for a
# button press on the display (a rubber line or box follows the pointer
# from the anchor x0 y0) and answer "button x y", or "button x0 y0 x y";
# with wait 0 they answer the start position with button 0.
proc vdisp.get.point {path wait x y} {
    lassign [vdisp._pick $path point $wait $x $y $x $y] button - - x y
    return [list $button $x $y]
}
proc vdisp.get.line {path wait x0 y0 x y} {
    return [vdisp._pick $path line $wait $x0 $y0 $x $y]
}
proc vdisp.get.box {path wait x0 y0 x y} {
    return [vdisp._pick $path box $wait $x0 $y0 $x $y]
}

proc vdisp._pick {path kind wait x0 y0 x y} {
    global _comb
    if {![info exists _comb($path,class)] || $_comb($path,class) ne "vdisp"} {
        error "invalid path for a virtural display: $path"
    }
    if {!$wait} {
        return [list 0 $x0 $y0 $x $y]
    }
    set _comb($path,cf-kind) $kind
    set _comb($path,cf-anchor) [list $x0 $y0]
    switch -- $kind {
        line {$path create line $x0 $y0 $x $y -fill red -tags vdisp.rubber}
        box {$path create rectangle $x0 $y0 $x $y -outline red -tags vdisp.rubber}
    }
    set _comb($path,cf-pick) {}
    vwait _comb($path,cf-pick)
    set pick $_comb($path,cf-pick)
    if {[winfo exists $path]} {
        $path delete vdisp.rubber
        unset _comb($path,cf-kind) _comb($path,cf-pick)
    }
    lassign $pick button x y
    return [list $button $x0 $y0 $x $y]
}

proc vdisp._motion {w x y} {
    global _comb
    if {[info exists _comb($w,cf-kind)]} {
        lassign $_comb($w,cf-anchor) x0 y0
        $w coords vdisp.rubber $x0 $y0 [$w canvasx $x] [$w canvasy $y]
    }
}

proc vdisp._press {w button x y} {
    global _comb
    if {[info exists _comb($w,cf-kind)]} {
        set _comb($w,cf-pick) [list $button [expr {int([$w canvasx $x])}] [expr {int([$w canvasy $y])}]]
    }
}

# A display that goes closes the driver drawing on it and its images.
proc vdisp._destroy {w} {
    global _comb
    if {![info exists _comb($w,class)]} {
        return
    }
    if {[info exists _comb($w,cf-kind)]} {
        set _comb($w,cf-pick) {0 0 0}
    }
    if {[info exists ::virtural_display] && $::virtural_display eq $w} {
        catch {grass driver close_driver}
    }
    catch {image delete $_comb($w,-image)}
    catch {rimage close $_comb($w,rimage)}
    array unset _comb [string map {* \\* ? \\? [ \\[ ] \\]} $w],*
}

# ----------------------------------------------------------------------
# Screen forms of the V_* functions, in the window .vask: text lines,
# constant values and questions placed by row and column in characters.
# A question is an entry on _vask(ID); V_ques binds its key releases to
# _vask.parseInput, which carries the text into the caller's variable.
# _vask.call shows the form until OK (return value 1) or, when interrupts
# are allowed, the interrupt button (0); the value is left in
# _vask(return).
proc _vask.clear {} {
    global _vask
    destroy .vask
    array unset _vask
    set _vask(return) 0
    toplevel .vask
    wm withdraw .vask
    wm title .vask Form
    wm protocol .vask WM_DELETE_WINDOW {_vask.done 0}
    frame .vask.form
    frame .vask.buttons
    button .vask.buttons.ok -text OK -width 8 -command {_vask.done 1}
    pack .vask.buttons.ok -side left -padx 4 -pady 4
    pack .vask.form -fill both -expand 1 -padx 4 -pady 4
    pack .vask.buttons -side bottom
    bind .vask <Return> {_vask.done 1}
}

proc _vask.window {} {
    if {![winfo exists .vask]} {
        _vask.clear
    }
}

# Places a widget at a row and column of characters.
proc _vask.place {w row col} {
    set x [expr {$col * [font measure TkFixedFont 0]}]
    set y [expr {$row * ([font metrics TkFixedFont -linespace] + 8)}]
    place $w -in .vask.form -x $x -y $y
}

proc _vask.line {n text} {
    _vask.window
    set w .vask.form.line$n
    destroy $w
    label $w -text $text -font TkFixedFont -padx 0 -pady 0
    _vask.place $w $n 0
}

proc _vask.const {value type row col len} {
    _vask.window
    set w .vask.form.const${row}_$col
    destroy $w
    label $w -text $value -font TkFixedFont -width [expr {max($len, 1)}] -anchor w -padx 0 -pady 0
    _vask.place $w $row $col
}

proc _vask.ques {id value type row col len} {
    global _vask
    _vask.window
    set _vask($id) $value
    set w .vask.form.ques$id
    destroy $w
    entry $w -textvariable _vask($id) -font TkFixedFont -width [expr {max($len, 1)}]
    _vask.place $w $row $col
    return $w
}

proc _vask.call {} {
    global _vask
    _vask.window
    # Room for every placed widget.
    set width 200
    set height 40
    foreach w [place slaves .vask.form] {
        array set at [place info $w]
        set width [expr {max($width, $at(-x) + [winfo reqwidth $w] + 8)}]
        set height [expr {max($height, $at(-y) + [winfo reqheight $w] + 8)}]
    }
    .vask.form configure -width $width -height $height
    set _vask(return) {}
    wm deiconify .vask
    set first [lindex [lsort -dictionary [info commands .vask.form.ques*]] 0]
    if {$first ne ""} {
        focus $first
    }
    vwait _vask(return)
    if {[winfo exists .vask]} {
        wm withdraw .vask
    }
    return $_vask(return)
}

proc _vask.done {value} {
    set ::_vask(return) $value
}

# Interrupts: a button that ends the form with 0, labelled by
# _vask.intrp_msg.
proc _vask.intrpt_GD_OK {} {
    _vask.window
    if {![winfo exists .vask.buttons.interrupt]} {
        button .vask.buttons.interrupt -text Cancel -width 8 -command {_vask.done 0}
        pack .vask.buttons.interrupt -side left -padx 4 -pady 4
        bind .vask <Escape> {_vask.done 0}
    }
}

proc _vask.intrp_msg {{message {}}} {
    _vask.intrpt_GD_OK
    .vask.buttons.interrupt configure -text [expr {$message eq "" ? "Cancel" : $message}]
}
