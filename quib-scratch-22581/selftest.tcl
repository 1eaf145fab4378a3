lappend auto_path /work/main/build-asan/Quib
        package require Quib
        calc test
        exit