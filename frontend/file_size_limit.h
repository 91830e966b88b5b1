// What a front end does first, so that a full disk is an error it can clean up after.
#ifndef FRONTEND_FILE_SIZE_LIMIT_H
#define FRONTEND_FILE_SIZE_LIMIT_H

// A write past the file-size limit (ulimit -f) then fails with an error instead of ending the
// process at once, which would leave a half-written file behind.
void TreatFileSizeLimitAsWriteError();

#endif
