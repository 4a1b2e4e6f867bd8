// The policy area's pages keep their controls by the resource ids the tests, the page rules'
// problems and the gallery name them by. The Options sheet and the security policy editor are
// separate dialogs whose ids overlap (1061 is a streaming spin on one and a feature switch on
// the other), so each has its own list.
#ifndef APP_POLICY_POLICY_CONTROLS_H
#define APP_POLICY_POLICY_CONTROLS_H

namespace vaulder_app {

// The controls of the user's Options sheet, page by page.
enum OptionsControl : int {
  // Documents (the double-click combo and the deletion prompt are on Messages too).
  kOptionsDoubleClick = 1409,
  kOptionsWorkWithOtherFiles = 1411,
  kOptionsRecentCount = 1315,
  kOptionsNewDocumentFolder = 1408,
  kOptionsShowCheckInOptions = 1279,
  kOptionsDeletionPrompt = 1204,
  kOptionsCreatedDocumentBalloons = 1492,
  kOptionsModifiedDocumentBalloons = 1483,
  kOptionsSecureDeleteImported = 1100,
  // Messages
  kOptionsMarkReadInPreview = 1144,
  kOptionsUseReplyPrefix = 1183,
  kOptionsReplyPrefix = 1433,
  kOptionsUseForwardPrefix = 1184,
  kOptionsForwardPrefix = 1443,
  kOptionsLineLengthLabel = 1185,
  kOptionsLineLength = 1314,
  kOptionsNewMessageBalloons = 1511,
  kOptionsMessageSpellCheck = 1512,
  // Chat
  kOptionsNewChatBalloons = 1518,
  kOptionsChatSpellCheck = 1533,
  // Security
  kOptionsInactivityTimeout = 1102,
  kOptionsInactivityMinutes = 1343,
  kOptionsEditWarning = 1096,
  kOptionsViewWarning = 1101,
  kOptionsImportWarning = 1097,
  kOptionsExportWarning = 1098,
  kOptionsWorkWarning = 1467,
  kOptionsSecureDeleteWarning = 1099,
  kOptionsKeyTrustWarning = 1103,
  kOptionsEmailWarning = 1468,
  // Extensions
  kOptionsTrustedOnly = 1133,
  kOptionsAddExtensionLabel = 1134,
  kOptionsAddExtensionEdit = 1436,
  kOptionsAddExtension = 1270,
  kOptionsExtensionList = 1244,
  kOptionsRemoveExtension = 1063,
  // Local: the mail transport, the three sounds (combo, WAV path, Test, Browse) and Compare
  kOptionsDesktopMail = 1119,
  kOptionsSmtpMail = 1142,
  kOptionsSmtpServer = 1438,
  kOptionsDocumentSound = 1205,
  kOptionsDocumentSoundPath = 1304,
  kOptionsDocumentSoundTest = 1198,
  kOptionsDocumentSoundBrowse = 1417,
  kOptionsMessageSound = 1206,
  kOptionsMessageSoundPath = 1342,
  kOptionsMessageSoundTest = 1239,
  kOptionsMessageSoundBrowse = 1422,
  kOptionsChatSound = 1494,
  kOptionsChatSoundPath = 1349,
  kOptionsChatSoundTest = 1256,
  kOptionsChatSoundBrowse = 1051,
  kOptionsCompareCommand = 1556,
  // Other: auto-download, the filters shown, balloons and the streaming settings' group and
  // spins
  kOptionsAutoDownload = 1515,
  kOptionsAutoDownloadLimit = 1435,
  kOptionsFilterList = 1199,
  kOptionsShowFilterCounts = 1516,
  kOptionsOnlineUserBalloons = 1513,
  kOptionsStreamingGroup = 1,
  kOptionsUploadChunkSize = 1441,
  kOptionsDownloadChunkSize = 1445,
  kOptionsUploadMemoryLimit = 1448,
  kOptionsReconChunkSize = 1450,
  kOptionsReconMemoryLimit = 1452,
  kOptionsDeltaCandidate = 1288,
  kOptionsDeltaKeySize = 1453,
  kOptionsDeltaWindowSize = 1289,
  kOptionsDeltaWindows = 1061,
};

// The built-in sounds the Local page's Test plays (WAV resources).
enum OptionsBuiltInSound : int {
  kOptionsWavNewDocument = 153,
  kOptionsWavNewMessage = 154,
  kOptionsWavNewChat = 214,
};

// The controls of the security policy editor (sheet and first-configuration wizard).
enum PolicyControl : int {
  // Security level (the wizard's first step)
  kPolicyIntroText = 1068,
  kPolicyLevelAes128 = 1535,
  kPolicyLevelAes192 = 1156,
  kPolicyLevelAes256 = 1536,
  // Key Policy
  kPolicyKeyExpiry = 1475,
  kPolicyKeyExpiryMonths = 1425,
  kPolicyPasswordReset = 1523,
  kPolicyAddQuestion = 1172,
  kPolicyEditQuestion = 1421,
  kPolicyRemoveQuestion = 1251,
  kPolicyResetQuestions = 1232,
  kPolicyAccountRecovery = 1335,
  kPolicyTotalAgents = 1285,
  kPolicyThresholdAgents = 1444,
  kPolicyAddRemoveAgents = 1414,
  // Password Policy
  kPolicyPasswordExpiry = 1522,
  kPolicyPasswordExpiryDays = 1428,
  kPolicyDisallowReuse = 1347,
  kPolicyPasswordHistory = 1393,
  kPolicyMinPasswordLength = 1286,
  kPolicyDisallowKnownValues = 1354,
  kPolicyDisallowDictionaryWords = 1337,
  kPolicyAllowPhrases = 1392,
  kPolicyQualityChecks = 1355,
  kPolicyBidirectionalChecks = 1336,
  kPolicyForcePasswordUpgrade = 1474,
  // Miscellaneous: secure delete, the forced lockout and the feature and command switches
  kPolicySecureDeleteMethod = 1402,
  kPolicySecureDeleteRepetitions = 1427,
  kPolicyForceInactivity = 1541,
  kPolicyMaxInactivityMinutes = 1280,
  kPolicyForceEncryptedFolder = 1473,
  kPolicyAllowSecureDeleteSkip = 1550,
  kPolicyAllowRememberPassword = 1350,
  kPolicyDisplayLoginWarning = 1059,
  kPolicyAllowWarningSuppression = 1534,
  kPolicyAllowExport = 1547,
  kPolicyAllowArchive = 1548,
  kPolicyAllowEmail = 1549,
  kPolicyAllowPrint = 1521,
  kPolicyAllowEmailNotification = 1449,
  kPolicyAllowExportToOffice = 1058,
  kPolicyEnableMessages = 1061,
  kPolicyEnableChat = 1062,
  kPolicyAutoEmailNotification = 1060,
  // Text customisation
  kPolicyViewText = 1543,
  kPolicyImportText = 1544,
  kPolicyExportText = 1235,
  kPolicyResetText = 1048,
};

}  // namespace vaulder_app

#endif  // APP_POLICY_POLICY_CONTROLS_H
