cd /work/main
set gimgHome /work/main/quib-scratch-22597/home2; set quibAppScripts {missing.lib}
        puts [catch {load /work/main/build-asan/Quib/libquib.so Quib} m]/$m/[info commands calc]
exit
