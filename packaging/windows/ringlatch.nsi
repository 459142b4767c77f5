; The Windows installer of Ringlatch. Built by make-packages.sh with
;   makensis -DVERSION=<1.00> -DVERSION_NUMBERS=<1.0.0.0> -DICON=<.ico> -DOUTFILE=<setup.exe>
;            -DSIZE_KB=<installed size> -DINSTALL_NSH=<install list> -DFILES_NSH=<uninstall list>
;            ringlatch.nsi
; It speaks Serbian (Latin letters): a welcome page, the folder, the install
; and a finish page that offers to start the program and to put a shortcut on
; the desktop. It installs the program folder into Program Files, puts a
; "Ringlatch" shortcut in the Start menu and registers an uninstaller, also in
; Serbian, that removes exactly what was installed. /S installs and uninstalls
; silently; a silent install puts a desktop shortcut only when given /DESKTOP.
; The same inputs give the same installer: no file times are stored and
; nothing reads the clock.

; A 64-bit installer for a 64-bit program: it runs where the program runs.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
SetDateSave off

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define APP_NAME "Ringlatch"
!define APP_EXE "Ringlatch_1.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ringlatch"

Name "${APP_NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP_NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP_NAME} ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The finish page offers to start the program and, unticked, a desktop
; shortcut (its "read me" box, which MUI2 runs as a function).
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP_EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Pokreni Ringlatch_1"
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Napravi precicu na radnoj povrsini"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION DesktopShortcut
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SerbianLatin"

VIProductVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=${LANG_SERBIANLATIN} "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=${LANG_SERBIANLATIN} "FileDescription" "Instalacija programa ${APP_NAME} ${VERSION}"
VIAddVersionKey /LANG=${LANG_SERBIANLATIN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SERBIANLATIN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SERBIANLATIN} "CompanyName" "Korvane"
VIAddVersionKey /LANG=${LANG_SERBIANLATIN} "LegalCopyright" "Korvane"

Function DesktopShortcut
    SetShellVarContext all
    CreateShortcut "$DESKTOP\${APP_NAME}.lnk" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0
FunctionEnd

Section "Install"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    ; The program folder, file by file, in a fixed order.
    !include "${INSTALL_NSH}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0
    CreateShortcut "$SMPROGRAMS\${APP_NAME} Uputstvo.lnk" "$INSTDIR\Uputstvo.txt"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Korvane"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP_EXE},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}

    ; The finish page, where the user chooses, is not shown in a silent install.
    ${If} ${Silent}
        ${GetParameters} $0
        ClearErrors
        ${GetOptions} $0 "/DESKTOP" $1
        ${IfNot} ${Errors}
            Call DesktopShortcut
        ${EndIf}
    ${EndIf}
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${APP_NAME}.lnk"
    Delete "$SMPROGRAMS\${APP_NAME} Uputstvo.lnk"
    Delete "$DESKTOP\${APP_NAME}.lnk"
    ; Only the files this installer put there; anything the user added stays.
    !include "${FILES_NSH}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
