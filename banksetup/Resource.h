#pragma once
// Resource ids of lokset.

#define IDR_MAINFRAME       128   // icon group: 32x32 and 48x48, 8 bits per pixel
#define IDD_LOKSET_DIALOG   102   // the bank-code dialog
#define IDB_LOGO            134   // product logo at the banner's top
#define IDB_BANNER          135   // blue-to-white banner along the left edge
#define IDC_BLZ             1001  // the bank-code field
