// Folder and file names of the game and of the add-on. Paths are built by plain concatenation:
// game folder prefix + folder (with its trailing backslash) + file name.
#ifndef INSTALLER_FILE_NAMES_H
#define INSTALLER_FILE_NAMES_H

inline constexpr char DefaultGameFolder[] = "C:\\Program Files\\Tarrowind\\";
inline constexpr char ResourceFolder[] = "Resource\\";
inline constexpr char OverrideFolder[] = "Override\\";
inline constexpr char WriteProbeFile[] = "TempFileZXCVBNM0987";

inline constexpr char BuilderWAudioFile[] = "BuildWA.PRX";
inline constexpr char QuillmereAudioFile[] = "MallWA.PRX";
inline constexpr char EditorRsrcFile[] = "Editor.PRX";
inline constexpr char BuilderWGraphicsFile[] = "BuildWG.PRX";
inline constexpr char CreditWGraphicsFile[] = "CreditWG.PRX";
inline constexpr char QuillmereGraphicsFile[] = "MallWG.PRX";
inline constexpr char LevelsPRXFile[] = "Levels.PRX";
inline constexpr char QuillmereLVSFile[] = "Quillmere.lvs";
inline constexpr char QuillmereLevelsFile[] = "QuillmereLevels.prx";

#endif
