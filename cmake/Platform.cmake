# Compiler and linker settings shared by every Windows target of the project.
add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# Static runtime: without it the programs need the MinGW runtime DLLs beside them.
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows system libraries used across the client.
set(VEL_WIN32_LIBS gdi32 gdiplus msimg32 ole32 oleaut32 uuid comctl32 shlwapi shell32 comdlg32
    winmm ws2_32 winhttp imm32 dbghelp dwmapi user32 kernel32 advapi32 crypt32 bcrypt)
