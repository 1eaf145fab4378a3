cd /work/main
set gimgHome /work/main/quib-scratch-22597/home; load /work/main/build-asan/Quib/libquib.so Quib; puts $gimgHome
exit
