cd /work/main/quib-scratch-22597
puts [catch {load /work/main/build-asan/Quib/libquib.so Quib} m]/$m/[expr {$gimgHome eq [pwd]}]
exit
