cd /tmp
lappend auto_path /work/main/build-asan/Quib
        puts [package require Quib]/[quib version]/[expr {$gimgHome eq $quibHome}]
exit
