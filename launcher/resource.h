// Resource ids of orbwusb.
#pragma once

#define IDD_ORBWUSB_DIALOG 102
#define IDR_MAINFRAME 128
#define IDB_SPLASH 129
#define IDC_PROGRESS 1000
#define IDC_STATUS 1001
