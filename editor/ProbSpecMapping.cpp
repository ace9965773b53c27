// The graphic mapping of the edited problem specification: the import of a mapping file with
// the bodies it maps joining the problem definition and the system variables generated from
// it, the export of a copy, default body maps for new bodies, and clearing a driven transform.
#include <algorithm>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

#include "editor/AppOptions.h"
#include "editor/ProbSpecModel.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"

KaUnlockedBodyMap* ProbSpecModel::defaultBodyMap(int bodyId) {
    KtList<int> order, ids;
    for (int code : {1, 2, 3, 6, 5, 4})
        order.append(code);
    for (int i = 0; i < 6; ++i)
        ids.append(0);
    return new KaUnlockedBodyMap(bodyId, order, ids);
}

namespace {

// Refuses a mapping that names a system variable beyond those the problem can hold after the
// import: its highest id so far plus one for each variable the mapping names. A mapping numbers
// its variables from 1 up, so this admits every mapping of this or a larger problem, while an id
// such as 2147483647 would make a table of that many variables.
bool mappingIdsFit(const KaGraphicMapping& mapping, int highestId, KtMessageList& messages) {
    std::set<int> named;
    int highest = 0;
    for (KtDLListReadCursor c(mapping.bodyMaps); !c.atEnd(); c.next()) {
        const KaUnlockedBodyMap* map = *static_cast<KaUnlockedBodyMap**>(c.data());
        for (int t = 0; t < map->count(); ++t) {
            if (const KaUnlockedTransform* transform = (*map)[t]) {
                const KtDArray<int> ids = transform->sysVarIds();
                for (int k = 0; k < ids.count(); ++k)
                    if (ids[k] > 0) {
                        named.insert(ids[k]);
                        highest = std::max(highest, ids[k]);
                    }
            }
        }
    }
    const long long limit = (long long)highestId + (long long)named.size();
    if (highest <= limit)
        return true;
    messages.error("The Graphic Mapping file names system variable %d, but the problem has %d "
                   "system variables and the file names %d: no id above %lld can be used.",
                   highest, highestId, int(named.size()), limit);
    return false;
}

} // namespace

void ProbSpecModel::importGraphicMapping(const KaGraphicMapping& mapping,
                                         const AppOptions& options, KtMessageList& messages) {
    if (!_sceneModel)
        return;
    if (!mappingIdsFit(mapping, sysVars.highestId(), messages))
        return;
    KaGraphicMapping copy(mapping);
    applyGraphicMapping(copy, *_sceneModel);
    if (messages.newestIsError()) {
        messages.error("There were invalid body IDs in the Graphic Mapping file.");
        return;
    }
    KaGraphicMapping* complete = completeMapping(copy, *_sceneModel);
    generateSysVars(sysVars, *complete, *_sceneModel);
    _mapping.reset(complete);
    makePreviewMotion(options);
}

void ProbSpecModel::applyGraphicMapping(KaGraphicMapping& mapping, const KagModel& scene) {
    std::vector<int> unmatched;
    std::vector<KtStr> added;
    for (KtDLListReadCursor c(mapping.bodyMaps); !c.atEnd(); c.next()) {
        const KaUnlockedBodyMap* map = *static_cast<KaUnlockedBodyMap**>(c.data());
        KagBody* body = scene.body(map->bodyId());
        if (!body) {
            unmatched.push_back(map->bodyId());
            continue;
        }
        // A body beyond the tables (a scene other than the model's) is never indexed.
        if (body->id() < _probDefNames.count() && !isBodyInProbDef(body)) {
            addBodyToProbDef(body);
            added.push_back(body->name());
        }
    }
    for (int id : unmatched)
        mapping.removeBodyMap(id);
    if (!unmatched.empty()) {
        KtStr ids;
        for (size_t i = 0; i < unmatched.size(); ++i)
            ids.appendFormat(i ? ", %d" : "%d", unmatched[i]);
        KtReportWarning("The following %d Body IDs from the Map file were not used.\n\n%s",
                        int(unmatched.size()), ids.chars());
    }
    if (!added.empty()) {
        KtStr names;
        const size_t listed = added.size() < 8 ? added.size() : 8;
        for (size_t i = 0; i < listed; ++i) {
            if (i)
                names += ", ";
            names += added[i];
        }
        if (added.size() > listed)
            names += " etc...";
        KtStr text;
        text.format("The following %d bodies in the graphic model were added to the current "
                    "problem definition:\n\n",
                    int(added.size()));
        text += names;
        if (KtDefaultMessageList.hasMessages())
            KtAppendToLastMessage(&KtDefaultMessageList, "%s", text.chars());
        else
            KtReportWarningStr(text);
    }
}

KaGraphicMapping* ProbSpecModel::completeMapping(const KaGraphicMapping& mapping,
                                                 const KagModel& scene) const {
    std::unique_ptr<KaGraphicMapping> complete(new KaGraphicMapping);
    for (int id = 1; id < scene.bodies.count(); ++id) {
        if (!scene.body(id))
            continue;
        const KaUnlockedBodyMap* map = mapping.bodyMap(id);
        // The count of system variables is taken once, after the last map: counting after
        // every map walked all the maps before it again.
        complete->adoptBodyMap(map ? new KaUnlockedBodyMap(*map) : defaultBodyMap(id));
    }
    complete->updateNumSysVars();
    return complete.release();
}

void ProbSpecModel::generateSysVars(SysVarList& table, const KaGraphicMapping& mapping,
                                    const KagModel& scene) const {
    std::cerr << "Setting new system variables" << std::endl;
    const SysVarList previous = table;
    table = SysVarList();
    for (KtDLListReadCursor c(mapping.bodyMaps); !c.atEnd(); c.next()) {
        const KaUnlockedBodyMap* map = *static_cast<KaUnlockedBodyMap**>(c.data());
        const KagBody* body = scene.body(map->bodyId());
        for (int t = 0; t < map->count(); ++t) {
            const KaUnlockedTransform* transform = (*map)[t];
            if (!transform)
                continue;
            const KtDArray<int> ids = transform->sysVarIds();
            for (int k = 0; k < ids.count(); ++k) {
                const int id = ids[k];
                if (id < 1 || table.isValid(id))
                    continue;
                table.ensure(id);
                // Limits and guides of a variable the new mapping still reads stay.
                if (previous.isValid(id))
                    table[id].assignLimit(previous[id]);
                KtStr kind = transform->axisName(true);
                kind += " ";
                kind += transform->typeName(false);
                kind.toLower();
                KtStr description = body ? body->name() : KtStr("");
                description += " ";
                description += kind;
                table[id].description = description;
            }
        }
    }
    // The twist variables of type-one bodies stay in use as they were.
    for (int i = 0; i < _typeOneInfo.count(); ++i) {
        const TypeOneInfo* info = _typeOneInfo[i];
        if (!info || info->sysVarId < 1 || table.isValid(info->sysVarId))
            continue;
        table.ensure(info->sysVarId);
        if (previous.isValid(info->sysVarId))
            table[info->sysVarId] = previous[info->sysVarId];
    }
}

KaGraphicMapping* ProbSpecModel::exportMapping(bool allBodies) const {
    KaGraphicMapping* copy = _mapping ? new KaGraphicMapping(*_mapping) : new KaGraphicMapping;
    if (!allBodies) {
        std::vector<bool> member;
        for (int i = 0; i < _probDefNames.count(); ++i)
            member.push_back(i > 0 && _probDefNames[i].length() > 0 && _sceneModel &&
                             _sceneModel->body(i));
        std::vector<int> dropped;
        for (KtDLListReadCursor c(copy->bodyMaps); !c.atEnd(); c.next()) {
            const int id = (*static_cast<KaUnlockedBodyMap**>(c.data()))->bodyId();
            if (id < 0 || id >= int(member.size()) || !member[size_t(id)])
                dropped.push_back(id);
        }
        for (int id : dropped)
            copy->removeBodyMap(id);
    }
    copy->updateNumSysVars();
    return copy;
}

void ProbSpecModel::clearBodyTransform(const KagBody* body, int axis, int kind) {
    if (axis < 0 || axis > 2 || (kind != 0 && kind != 2))
        return;
    KaUnlockedBodyMap* map = unlockedBodyMap(body);
    if (!map)
        return;
    const int code = (kind == 0 ? 1 : 4) + axis;
    for (int position = 0; position < map->count(); ++position) {
        KaUnlockedTransform* t = (*map)[position];
        if (!t || t->dofCode() != code)
            continue;
        if (t->isDriven()) {
            KaUnlockedTransform* undriven = KaUnlockedTransform::createSimple(code, 0);
            if (undriven) {
                (*map)[position] = undriven;
                delete t;
            }
        }
        return;
    }
}
