# cmake -DINPUT=<png> -DOUTPUT=<cpp> -P embed_icon.cmake: writes launcher_icon_png() with the bytes.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "#include \"app/steam/launcher_icon.hpp\"\n\nnamespace tw::app {\nnamespace {\nconst unsigned char kIcon[] = {\n${bytes}};\n}  // namespace\n\nstd::string_view launcher_icon_png() { return {reinterpret_cast<const char*>(kIcon), sizeof kIcon}; }\n\n}  // namespace tw::app\n")
