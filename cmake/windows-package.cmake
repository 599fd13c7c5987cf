# The Windows edition's packages: `cpack` in the Windows build folder (scripts/package-windows.sh)
# makes Lorvane-<version>-win64.exe, an NSIS installer, and Lorvane-<version>-win64.zip of what
# `cmake --install` installs: lorvane.exe with the copyright file and the changelog. The
# installer's script is cmake/windows/NSIS.template.in.
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME Lorvane)
set(CPACK_PACKAGE_VENDOR "${LORVANE_VENDOR}")
set(CPACK_PACKAGE_FILE_NAME Lorvane-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Lorvane)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Lorvane)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/data/copyright.txt)
list(PREPEND CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/windows)

set(CPACK_NSIS_PACKAGE_NAME Lorvane)
set(CPACK_NSIS_DISPLAY_NAME Lorvane)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/data/icons/${LORVANE_APP_ID}.ico)
set(CPACK_NSIS_MUI_UNIICON ${CPACK_NSIS_MUI_ICON})
set(CPACK_NSIS_URL_INFO_ABOUT ${PROJECT_HOMEPAGE_URL})
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
# The Start menu's two entries are the desktop entry's: the program, described by its comment,
# and its anaglyph action, described by the action's name.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/${LORVANE_APP_ID}.desktop entry REGEX "^(Comment|Name)=")
list(FILTER entry INCLUDE REGEX "^Comment=|^Name=Start")
string(REGEX REPLACE "(^|;)[A-Za-z]+=" "\\1" entry "${entry}")
set(CPACK_LORVANE_PROGRAM lorvane.exe)
set(CPACK_LORVANE_MONO_SHORTCUT Lorvane)
list(GET entry 0 CPACK_LORVANE_MONO_COMMENT)
set(CPACK_LORVANE_STEREO_SHORTCUT "Lorvane (Red-Cyan Anaglyph)")
list(GET entry 1 CPACK_LORVANE_STEREO_COMMENT)
include(CPack)
