/*
 * Stops the old state's animation, then sets the new state's still icon and, for the animated
 * states, starts its frames.
 */
#include "client/app/TrayStates.h"

void ShowTrayState(CTrayIcon& tray, int nOldState, int nNewState) {
    if (nOldState == TRAY_SEARCHING || nOldState == TRAY_ACTIVE)
        tray.StopAnimation();
    switch (nNewState) {
    case TRAY_SEARCHING:
        // Set before StartAnimation, which saves the current icon to put back when the animation
        // stops.
        tray.SetIcon(IDI_TRAY_IDLE);
        tray.SetAnimationIcons(IDI_SEARCHING_FIRST, IDI_SEARCHING_LAST);
        tray.StartAnimation(70);
        break;
    case TRAY_IDLE:
        tray.SetIcon(IDI_TRAY_IDLE);
        break;
    case TRAY_STOPPED_ERROR:
        tray.SetIcon(IDI_TRAY_STOPPED_ERROR);
        break;
    case TRAY_ACTIVE:
        tray.SetIcon(IDI_TRAY_IDLE);
        tray.SetAnimationIcons(IDI_ACTIVE_FIRST, IDI_ACTIVE_LAST);
        tray.StartAnimation(100);
        break;
    case TRAY_ERROR:
        tray.SetIcon(IDI_TRAY_ERROR);
        break;
    }
}
