// Binds the callback names of the panel resource to their functions.
#include "Q-VOR-LCX-PilotV40.h"
#include "gui/gui.h"
#include "link/com232.h"
#include "popup/popup.h"
#include "reconnect.h"
#include "ui.h"

// Has to run before the first LoadPanel, as AppStart does it. A new control handler needs a line
// in this table under exactly the name that the panel resource uses.
void RegisterAllCallbacks(void)
{
    // The CB macro makes both the text and the function pointer from one word: CB(CC_BTNRun)
    // becomes {"CC_BTNRun", CC_BTNRun}. Name and function therefore cannot drift apart, and a
    // misspelt handler fails to compile. The order of the entries has no effect; the groups only
    // help the reader.
    static const struct {
        const char *name;
        CtrlCallbackPtr fn;
    } kCtrl[] = {
#define CB(f) {#f, f}
        // main panel
        CB(CC_TABmain), CB(CC_BTNRun), CB(CC_BTNStop), CB(CC_BTNVideo), CB(CC_ButtonReset), CB(CC_BTNSend),
        CB(CC_BTNGet), CB(CC_RBTRam), CB(CC_RBTEeprom), CB(CC_RBTFile), CB(CC_BINSWmillimeter),
        CB(CC_TOGGButtonZoom), CB(CC_TOGGButtonRaw), CB(CC_NEDITEdgeLeft), CB(CC_NEDITEdgeRight),
        CB(CC_GRAPHRaw), CB(CC_GRAPHVideo), CB(CC_DECOmaxmin1), CB(CC_DECOrunstop),
        // parameter pages
        CB(CC_DROPevalmode), CB(CC_DROPtolMode), CB(CC_DROPpolarity), CB(CC_DROPaverage), CB(CC_DROPanaMode),
        CB(CC_BINSWoutMode), CB(CC_DROPzoomMode), CB(CC_NEDITToleranceUP), CB(CC_NEDITToleranceLO),
        CB(CC_ButtonTeach), CB(CC_NEDITTeach), CB(CC_SLIDEpower), CB(CC_SLIDEIntegrationTime),
        CB(CC_SLIDEVideoThreshold), CB(CC_DROPvthdmode), CB(CC_CBTNSaveThreshold), CB(CC_BINSWTarget),
        CB(CC_DROP_FilterType), CB(CC_DROPledSource), CB(CC_DROPbgMode), CB(CC_DROPpowerMode),
        CB(CC_DROP_TrigMode), CB(CC_DROPhardware), CB(CC_NUMtrgPix), CB(CC_DROPintrgMode), CB(CC_DROPopMode),
        // calibration page
        CB(CC_TEXTcalibration), CB(CC_WriteXFLASH), CB(CC_ReadXFLASH), CB(CC_RBTHeader), CB(CC_RBTLookup),
        CB(CC_CheckActivateCalib), CB(CC_ButtonAcceptCalib), CB(CC_ButtonRefreshCalib),
        CB(CC_ButtonDiscardCalib), CB(CC_ButtonGetFactorySettings), CB(CC_NUMslope), CB(CC_DROPhwchange),
        CB(CC_PICBTNcalibfile),
        // recorder page
        CB(CC_PICBTNrecfile), CB(CC_DROPrs232mode), CB(CC_NUMinctime), CB(CC_NUMsample),
        CB(CC_CBTNStartRecord), CB(CC_PICBTNStopRecord),
        // connection page
        CB(CC_DROPComType), CB(CC_NUMrs232comport), CB(CC_DROPBaudRate), CB(CC_CBTNChangeBaudRate),
        CB(CC_STRINGipAddress), CB(CBF_StringPortNumber), CB(CC_CBTNTryToConnect), CB(CC_CBTNDisconnect),
        CB(CC_CBTNAcceptComSetting), CB(CC_CBTNGenerateHWInfoFile), CB(CC_CheckReconnect),
        // help panel
        CB(CC_TEXThelp),
#undef CB
    };
    for (const auto &c : kCtrl) RegisterCtrlCallback(c.name, c.fn);
    // Panel callbacks take no control argument, so their type differs from CtrlCallbackPtr and
    // they cannot share the table. CC_PANELpopup is registered for the help panel's own events,
    // while CC_TEXThelp calls it directly for clicks on the text.
    RegisterPanelCallback("CC_PANEL", CC_PANEL);
    RegisterPanelCallback("CC_PANELpopup", CC_PANELpopup);
}
