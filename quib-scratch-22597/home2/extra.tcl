set ::extraLoaded yes
