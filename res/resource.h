#pragma once

// Resource ids of the program; the resource compiler reads this file too.
#include "CommandIds.h"

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN 102
#define IDR_MAINFRAME 128
#define IDD_SETTINGS 129
#define IDD_PROGRESS 130
#define IDD_FIND 131
#define IDD_VOLUMES 132

// The texts of the Find and Volumes windows and of the catalogue's notices.
#define IDS_FIND_COLUMNS 200
#define IDS_FIND_TYPES 201
#define IDS_FIND_SIZES 202
#define IDS_FIND_ALL_VOLUMES 203
#define IDS_FIND_FOUND 204
#define IDS_FIND_FOUND_ONE 205
#define IDS_FIND_NONE 206
#define IDS_FIND_SEARCHING 207
#define IDS_FIND_SHOWN 208
#define IDS_FIND_INSERT 209
#define IDS_FIND_NO_CATALOG 210
#define IDS_VOLUMES_COLUMNS 211
#define IDS_VOLUMES_FORGET 212
#define IDS_CATALOG_FAILED 213
#define IDS_FIND_CANNOT_OPEN 214
#define IDS_VOLUMES_READING 220
#define IDS_VOLUMES_FORGETTING 221
#define IDS_VOLUMES_SHOWING 222
#define IDS_FIND_MENU 223

// The system menu item that shows the About box; its low four bits stay free, as the system
// uses them in WM_SYSCOMMAND.
#define IDM_ABOUTBOX 0x0010

#define IDC_DISPLAY 1000
#define IDC_SETTINGS 1001
#define IDC_INCLUDE_SIZE 1002
#define IDC_INCLUDE_TIME 1003
#define IDC_OUTPUT_FILE 1004
#define IDC_BROWSE 1005
#define IDC_ABOUT 1006
#define IDC_LIST_VIEW 1011
#define IDC_TREE_VIEW 1012
#define IDC_PROGRESS_FOLDER 1013
#define IDC_PROGRESS_COUNT 1014
#define IDC_TOTALS 1015
#define IDC_SORT 1016
#define IDC_REVERSE 1017
#define IDC_DEPTH 1018
#define IDC_EXCLUDE 1019
#define IDC_LISTING_FORMAT 1020
#define IDC_CATALOG 1021
#define IDC_FIND 1022
#define IDC_CATALOG_STATUS 1023
#define IDC_FIND_PATTERN 1024
#define IDC_FIND_VOLUME 1025
#define IDC_FIND_TYPE 1026
#define IDC_FIND_SIZE 1027
#define IDC_FIND_RESULTS 1028
#define IDC_FIND_STATUS 1029
#define IDC_FIND_VOLUMES 1030
#define IDC_VOLUMES_LIST 1031
#define IDC_VOLUMES_FORGET 1032
#define IDC_FIND_ACCENTS 1033
#define IDC_ARCHIVES 1034
#define IDC_VOLUMES_STATUS 1040
#define IDC_VOLUMES_SHOW 1041

// The items of the context menu of the Find window's results.
#define IDM_FIND_OPEN_FOLDER 1100
#define IDM_FIND_SHOW_FOLDER 1101
