cd /work/main
lappend auto_path /work/main/build-asan/Quib; package require Quib; puts $gimgHome
exit
