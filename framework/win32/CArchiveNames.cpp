#include "../CArchiveNames.h"

CArchiveNames::CArchiveNames() = default;

CArchiveNames::~CArchiveNames() = default;
