#pragma once
#include "app/core/ImageList.h"

// The program's own small pictures, drawn at start so that no picture files
// are needed beside the executable.
void FillMainImages(TImageList& ilMain);     // tool bar and action pictures, 12 of them
void FillCustomImages(TImageList& ilCustom); // the three roots of the filter tree
QPixmap GeneralEventPicture(int size);       // stands for the system's generic event icon
