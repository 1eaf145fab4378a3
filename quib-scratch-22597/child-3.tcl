cd /work/main
load /work/main/build-asan/Quib/libquib.so Quib; puts $gimgHome
exit
