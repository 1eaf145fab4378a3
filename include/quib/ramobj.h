/* RAMOBJ: the record behind every script-visible data object (GCP lists,
 * shapefiles, tables, tile stores, projections, statistics, sensor models). */
#ifndef QUIB_RAMOBJ_H
#define QUIB_RAMOBJ_H

#include <stdint.h>
#include <tk.h>
#include "quib/quib.h"

#define RAMOBJ_MAGIC 0x0F2F4F8Fu
#define RAMOBJ_VERSION 0x100

/* Type ids. */
enum {
    RAMOBJ_UNKNOWN = 0,
    RAMOBJ_SHAPE = 1,
    RAMOBJ_STATS = 2,
    RAMOBJ_EV = 3,
    RAMOBJ_ISO = 4,
    RAMOBJ_TABLE = 5,
    RAMOBJ_PROJ = 6,
    RAMOBJ_GCP = 7,
    RAMOBJ_TERRA = 8,
    RAMOBJ_NAD2NAD = 9,
    RAMOBJ_CS2CS = 10,
    RAMOBJ_GEOD = 11,
    RAMOBJ_CAMERA = 12,
    RAMOBJ_PUSHBROOM = 13
};

/* objDefCommand answers this when the subcommand is the type's own. */
#define RAMOBJ_NOT_COMMON 4

typedef struct RAMOBJ RAMOBJ;
typedef void (RamObjNotifyProc)(RAMOBJ *obj, ClientData clientData);

typedef struct RamObjClient {
    RamObjNotifyProc *notify;
    ClientData clientData;
    struct RamObjClient *next;
} RamObjClient;

typedef int (RamObjCountProc)(RAMOBJ *obj);
typedef int (RamObjIsSelectedProc)(RAMOBJ *obj, int index);
typedef int (RamObjTypeQueryProc)(RAMOBJ *obj);
typedef void *(RamObjCloneProc)(void *data, int selectedOnly);
typedef int (RamObjSaveProc)(RAMOBJ *obj, const char *fileName, int selectedOnly);
typedef int (RamObjAcquireProc)(RAMOBJ *obj, RamObjNotifyProc *notify, ClientData clientData);
typedef int (RamObjReleaseProc)(RAMOBJ *obj, RamObjNotifyProc *notify, ClientData clientData);
typedef RAMOBJ *(RamObjCloseProc)(RAMOBJ *obj);
typedef void *(RamObjLoadProc)(const char *fileName, int *status);
typedef void (RamObjFreeProc)(void *data);
typedef int (RamObjModifiedProc)(RAMOBJ *obj);

struct RAMOBJ {
    uint32_t magic;
    int type;
    int version;
    int update;                 /* -update */
    int useCount;
    void *data;                 /* the type's payload */
    char *file;                 /* -file */
    RamObjClient *clients;      /* newest first */
    RamObjCountProc *count;
    RamObjIsSelectedProc *isSelected;
    RamObjTypeQueryProc *typeQuery;
    RamObjCloneProc *clone;
    RamObjSaveProc *save;
    RamObjAcquireProc *acquire;
    RamObjReleaseProc *release;
    RamObjCloseProc *close;
    RamObjLoadProc *load;
    RamObjFreeProc *free;
    Tcl_CmdProc *command;
    RamObjModifiedProc *modified;
    intptr_t reserved;
};

QUIB_EXTERN Tk_ConfigSpec objectConfigSpecs[];

QUIB_EXTERN const char *getObjStr(int typeId) QUIB_NOEXCEPT;
QUIB_EXTERN int openObject(Tcl_Interp *interp, int typeId, const char *name, RAMOBJ **objPtr) QUIB_NOEXCEPT;
QUIB_EXTERN void closeObject(RAMOBJ *obj) QUIB_NOEXCEPT;
QUIB_EXTERN int objAcquire(RAMOBJ *obj, RamObjNotifyProc *notify, ClientData clientData) QUIB_NOEXCEPT;
QUIB_EXTERN int objRelease(RAMOBJ *obj, RamObjNotifyProc *notify, ClientData clientData) QUIB_NOEXCEPT;
QUIB_EXTERN RAMOBJ *objClose(RAMOBJ *obj) QUIB_NOEXCEPT;
QUIB_EXTERN void objDelete(ClientData obj) QUIB_NOEXCEPT;
QUIB_EXTERN int objConfig(RAMOBJ *obj, Tcl_Interp *interp, int argc, const char **argv, int flags,
                          const char *previousFile) QUIB_NOEXCEPT;
QUIB_EXTERN void objUpdate(RAMOBJ *obj) QUIB_NOEXCEPT;
QUIB_EXTERN int objDefCommand(RAMOBJ *obj, Tcl_Interp *interp, int argc, const char **argv) QUIB_NOEXCEPT;

/* The creation contract of every *.create command: a zero-filled record with
 * the framework's fields set, then the object command, then objConfig, then
 * an empty payload (from emptyPayload, when given) if nothing was loaded.
 * 'proto' supplies the type id and the type's operations. */
QUIB_EXTERN int objCreate(Tcl_Interp *interp, const RAMOBJ *proto, const char *name, int argc,
                          const char **argv, void *(*emptyPayload)(void)) QUIB_NOEXCEPT;

#endif
