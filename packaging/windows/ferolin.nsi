; The Windows installer: German, for the current user or for all users, with Start-menu
; entries and an uninstaller. makensis -DVERSION=1.4 -DSOURCE=<folder of the programs> -DOUTFILE=<setup.exe>
Target amd64-unicode
!include "MUI2.nsh"
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "Ferolin"
!define MULTIUSER_USE_PROGRAMFILES64
!include "MultiUser.nsh"

Name "Ferolin ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ferolin"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Ferolin"
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\Deinstallieren.exe"
  CreateDirectory "$SMPROGRAMS\Ferolin"
  CreateShortcut "$SMPROGRAMS\Ferolin\Ferolin.lnk" "$INSTDIR\ferolin.exe" "" "" "" SW_SHOWNORMAL "" "PDF-Werkzeuge für Screenreader"
  CreateShortcut "$SMPROGRAMS\Ferolin\Ferolin (Befehlszeile).lnk" "$SYSDIR\cmd.exe" '/K "$\"$INSTDIR\ferolin-cli.exe$\" --help"' "" "" SW_SHOWNORMAL "" "Ferolin in der Eingabeaufforderung"
  CreateShortcut "$SMPROGRAMS\Ferolin\Tessaro.lnk" "$INSTDIR\tessaro.exe" "" "" "" SW_SHOWNORMAL "" "Unterschrift aus einem Scan oder Foto ausschneiden"
  CreateShortcut "$SMPROGRAMS\Ferolin\Ferolin deinstallieren.lnk" "$INSTDIR\Deinstallieren.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Ferolin ${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Ferolin"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Deinstallieren.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Ferolin\Ferolin.lnk"
  Delete "$SMPROGRAMS\Ferolin\Ferolin (Befehlszeile).lnk"
  Delete "$SMPROGRAMS\Ferolin\Tessaro.lnk"
  Delete "$SMPROGRAMS\Ferolin\Ferolin deinstallieren.lnk"
  RMDir "$SMPROGRAMS\Ferolin"
  RMDir /r "$INSTDIR\Lizenzen"
  RMDir /r "$INSTDIR\tessdata"
  Delete "$INSTDIR\ferolin.exe"
  Delete "$INSTDIR\ferolin-cli.exe"
  Delete "$INSTDIR\libferolin_imaging.dll"
  Delete "$INSTDIR\tessaro.exe"
  Delete "$INSTDIR\tessaro-cli.exe"
  Delete "$INSTDIR\libvips-42.dll"
  Delete "$INSTDIR\Deinstallieren.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
