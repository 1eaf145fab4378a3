cd /work/main
set gimgHome /work/main/quib-scratch-22597/home2; set quibAppScripts {program.lib extra.tcl}
        load /work/main/build-asan/Quib/libquib.so Quib; puts $extraLoaded
exit
