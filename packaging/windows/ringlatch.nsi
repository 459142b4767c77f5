; The Windows installer of Ringlatch. Built by make-packages.sh with
;   makensis -INPUTCHARSET UTF8 -DVERSION=<1.00> -DVERSION_NUMBERS=<1.0.0.0> -DICON=<.ico>
;            -DOUTFILE=<setup.exe> -DSIZE_KB=<installed size> -DINSTALL_NSH=<install list>
;            -DFILES_NSH=<uninstall list> -DUNINSTALLER_DONE=<command> ringlatch.nsi
; It speaks Serbian (Latin letters, with the diacritics of NSIS's own Serbian
; pages): a welcome page, whom to install for, the folder, the install and a
; finish page that offers to start the program and to put a shortcut on the
; desktop. It installs for the current user by default, into the user's own
; programs folder and without administrator rights, and for all users (into
; Program Files) where an administrator chooses so (NSIS's MultiUser). It puts
; a "Ringlatch" shortcut in the Start menu and registers an uninstaller, also
; in Serbian, that removes exactly what was installed and asks whether to keep
; the port the user chose.
; Command line: /S silent; /D=FOLDER the folder (last, unquoted); /ALLUSERS or
; /CURRENTUSER whom for; /DESKTOP a desktop shortcut in a silent install.
; The uninstaller: /S silent (keeping the chosen port unless /REMOVESETTINGS),
; _?=FOLDER to run in place.
; An upgrade first runs the uninstaller of the version installed, which
; removes the files that version shipped, and never replaces the files of a
; program that is running: it says so and waits (a silent install waits 30 s,
; then stops with exit code 2).
; The same inputs give the same installer: no file times are stored and
; nothing reads the clock.

; A 64-bit installer for a 64-bit program: it runs where the program runs.
Target amd64-unicode
SetCompressor /SOLID lzma
SetDateSave off

!define APP_NAME "Ringlatch"
!define APP_EXE "Ringlatch_1.exe"
!define WINDOW_TITLE "Ringlatch v1 :: Korvane ::"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ringlatch"
; Where the program keeps the port the user chose (Qt's settings for
; Korvane/Ringlatch_1).
!define SETTINGS_KEY "Software\Korvane\Ringlatch_1"

; The current user by default; all users where an administrator chooses so.
; The folder and the choice of an earlier install are kept.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_INSTDIR "${APP_NAME}"
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_TOP "Izaberite da li da se program $(^NameDA) instalira samo za vas ili za sve korisnike ovog računara. $(^ClickNext)"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_ALLUSERS "Za sve korisnike ovog računara (potrebna su administratorska prava)"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_CURRENTUSER "Samo za mene"
!define MULTIUSER_INIT_TEXT_ALLUSERSNOTPOSSIBLE "Za instalaciju za sve korisnike ovog računara potrebna su administratorska prava. Pokrenite instalaciju kao administrator, ili je pokrenite bez /ALLUSERS da biste instalirali samo za sebe."
!include "MultiUser.nsh"
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "${APP_NAME} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${APP_NAME} ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The finish page offers to start the program and, unticked, a desktop
; shortcut (its "read me" box, which MUI2 runs as a function).
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Pokreni Ringlatch_1"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Napravi prečicu na radnoj površini"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION DesktopShortcut
!insertmacro MUI_PAGE_WELCOME
; NSIS's Serbian pages have no texts for the choice of users.
!define MUI_PAGE_HEADER_TEXT "Izbor korisnika"
!define MUI_PAGE_HEADER_SUBTEXT "Izaberite za koje korisnike instalirate program $(^NameDA)."
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SerbianLatin"

LangString RUNNING_TEXT ${LANG_SERBIANLATIN} "Program Ringlatch_1 je pokrenut i njegove datoteke ne mogu da se zamene. Zatvorite ga, pa pokušajte ponovo, ili prekinite instalaciju."
LangString RUNNING_STOPPED ${LANG_SERBIANLATIN} "Instalacija je prekinuta: program Ringlatch_1 je pokrenut."
LangString KEEP_SETTINGS_TEXT ${LANG_SERBIANLATIN} "Da li da se zadrži port koji ste izabrali u programu Ringlatch_1?$\r$\n$\r$\nZadržan, koristiće se i kada program ponovo instalirate; inače se briše (čuva se u registru, HKCU\${SETTINGS_KEY})."

VIProductVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=${LANG_SERBIANLATIN} "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=${LANG_SERBIANLATIN} "FileDescription" "Instalacija programa ${APP_NAME} ${VERSION}"
VIAddVersionKey /LANG=${LANG_SERBIANLATIN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SERBIANLATIN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SERBIANLATIN} "CompanyName" "Korvane"
VIAddVersionKey /LANG=${LANG_SERBIANLATIN} "LegalCopyright" "Korvane"

; The uninstaller, once written at compile time, goes where the build keeps
; it (to be signed, and listed in the bill of materials).
!uninstfinalize '${UNINSTALLER_DONE} "%1"' = 0

Function .onInit
    ; /D= is the folder the user gave; MultiUser would put its default there.
    StrCpy $0 $INSTDIR
    !insertmacro MULTIUSER_INIT
    ${If} $0 != ""
        StrCpy $INSTDIR $0
    ${EndIf}
FunctionEnd

Function un.onInit
    !insertmacro MULTIUSER_UNINIT
FunctionEnd

; Started as the user who is logged in, never with the installer's rights: an
; installer run as administrator would otherwise start it as administrator,
; whose settings (the chosen port) are not the user's. The desktop's shell
; starts it.
Function StartProgram
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\${APP_EXE}"'
FunctionEnd

Function DesktopShortcut
    CreateShortcut "$DESKTOP\${APP_NAME}.lnk" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0
FunctionEnd

; Waits until no Ringlatch_1 of this folder runs: its window is not open and
; its program file can be written. Asks the user to close it; a silent install
; waits 30 s, then stops (exit code 2).
Function WaitUntilNotRunning
    StrCpy $2 0
    ${Do}
        FindWindow $0 "" "${WINDOW_TITLE}"
        StrCpy $1 ""
        ${If} ${FileExists} "$INSTDIR\${APP_EXE}"
            ClearErrors
            FileOpen $3 "$INSTDIR\${APP_EXE}" a
            ${If} ${Errors}
                StrCpy $1 "held"
            ${Else}
                FileClose $3
            ${EndIf}
        ${EndIf}
        ${If} $0 == 0
        ${AndIf} $1 == ""
            ${Break}
        ${EndIf}
        ${If} ${Silent}
            IntOp $2 $2 + 1
            ${If} $2 > 30
                SetErrorLevel 2
                Abort "$(RUNNING_STOPPED)"
            ${EndIf}
            Sleep 1000
        ${Else}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING_TEXT)" IDRETRY retry
            SetErrorLevel 2
            Abort "$(RUNNING_STOPPED)"
            retry:
        ${EndIf}
    ${Loop}
FunctionEnd

Section "Install"
    Call WaitUntilNotRunning
    ; An earlier version here: its own uninstaller removes what it shipped
    ; (keeping the user's settings), in place.
    ${If} ${FileExists} "$INSTDIR\Uninstall.exe"
        ExecWait '"$INSTDIR\Uninstall.exe" /S /UPGRADE /$MultiUser.InstallMode _?=$INSTDIR'
        Delete "$INSTDIR\Uninstall.exe"
    ${EndIf}
    SetOutPath "$INSTDIR"
    ; The program folder, file by file, in a fixed order.
    !include "${INSTALL_NSH}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0
    CreateShortcut "$SMPROGRAMS\${APP_NAME} Uputstvo.lnk" "$INSTDIR\Uputstvo.txt"

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Korvane"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP_EXE},0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallMode" "$MultiUser.InstallMode"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}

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
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/UPGRADE" $1
    ${If} ${Errors}
        ; Removed for good: the user's settings go only if the user says so
        ; (asked; /S keeps them unless /REMOVESETTINGS).
        StrCpy $2 keep
        ${If} ${Silent}
            ClearErrors
            ${GetOptions} $0 "/REMOVESETTINGS" $1
            ${IfNot} ${Errors}
                StrCpy $2 remove
            ${EndIf}
        ${Else}
            MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON1 "$(KEEP_SETTINGS_TEXT)" IDYES +2
            StrCpy $2 remove
        ${EndIf}
        ${If} $2 == remove
            DeleteRegKey HKCU "${SETTINGS_KEY}"
            DeleteRegKey /ifempty HKCU "Software\Korvane"
        ${EndIf}
        Delete "$SMPROGRAMS\${APP_NAME}.lnk"
        Delete "$SMPROGRAMS\${APP_NAME} Uputstvo.lnk"
        Delete "$DESKTOP\${APP_NAME}.lnk"
        DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ${EndIf}
    ; Only the files this installer put there; anything the user added stays.
    !include "${FILES_NSH}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd
