// Record buffers of the memory table and the field data read and written through them:
// buffer handles, the choice of buffer by state, native buffer forms, calculated and lookup fields.

#include "lib/memtable/MemTableEh.h"

namespace {
// True for calculated and lookup fields; their values are never read from the record's stored data
// but from a view node's lookup buffer or from the buffer's own Values.
bool IsCalcOrLookup(const TField* f) {
    return f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup;
}
// Both Null and Empty count as no value, so GetFieldData and GetFieldValue return false for
// either.
bool IsNullValue(const Variant& v) {
    return VarIsNull(v) || VarIsEmpty(v);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TMTRecBuf

TMemoryRecordEh* TMTRecBuf::LiveRec() const {
    // A buffer without a tag, or without a record, returns MemRec as it is. A tagged buffer
    // returns its record only while the tag still resolves to that same record; otherwise it
    // returns nullptr and readers fall back to the buffer's own Values.
    if (RecTag == 0 || !MemRec) return MemRec;
    const TMemoryRecordEh::TTaggedEh* tagged = TMemoryRecordEh::FromBookmarkTag(RecTag);
    return tagged && tagged->Rec == MemRec ? MemRec : nullptr;
}

// Reads in three steps. First a stored field (FieldNo is 1-based, data index FieldNo-1) from the
// live record. Then a calculated or lookup field from the view node's lookup buffer, indexed by
// Field->Index(). Last, the buffer's own Values. Any index outside the chosen vector yields Null.
void TMTRecBuf::GetValue(TField* Field, Variant& Value) const {
    if (UseMemRec && Field->FieldNo() > 0)
        if (TMemoryRecordEh* rec = LiveRec()) {
            Value = rec->GetDataValue(Field->FieldNo() - 1, dvvValueEh);
            return;
        }
    const int idx = Field->Index();
    if (UseMemRec && RecView && IsCalcOrLookup(Field)) {
        const TRecDataValues& lb = RecView->LookupBuffer();
        Value = idx >= 0 && size_t(idx) < lb.size() ? lb[size_t(idx)] : Null();
        return;
    }
    Value = idx >= 0 && size_t(idx) < Values.size() ? Values[size_t(idx)] : Null();
}

// Hands out the raw stored datum without going through GetDataValue. It returns false when the
// buffer does not read through a live record or the field is not stored, and callers then fall
// back to GetValue.
bool TMTRecBuf::StoredValue(TField* Field, Variant& Out) const {
    TMemoryRecordEh* rec = UseMemRec ? LiveRec() : nullptr;
    if (!rec || Field->FieldNo() <= 0) return false;
    const size_t i = size_t(Field->FieldNo() - 1);
    const TRecValuesEh& d = rec->Data();
    const TMTDataStructEh* ds = rec->DataStruct();
    // The index must lie inside the record's data and, when the record has a structure, below that
    // structure's field count.
    if (i >= d.size() || (ds && int(i) >= ds->Count())) return false;
    Out = d[i];
    return true;
}

// Same checks as StoredValue, then the record's data gives the value's text form; its result is
// returned as is.
bool TMTRecBuf::StoredText(TField* Field, TStoredTextEh& Out) const {
    TMemoryRecordEh* rec = UseMemRec ? LiveRec() : nullptr;
    if (!rec || Field->FieldNo() <= 0) return false;
    const size_t i = size_t(Field->FieldNo() - 1);
    const TRecValuesEh& d = rec->Data();
    const TMTDataStructEh* ds = rec->DataStruct();
    if (i >= d.size() || (ds && int(i) >= ds->Count())) return false;
    return d.Text(i, Out);
}

// Unlike GetValue this ignores UseMemRec. A record without old data answers with the current
// value, and a non-stored field or a missing record reads Values by Field->Index().
void TMTRecBuf::GetOldValue(TField* Field, Variant& Value) const {
    TMemoryRecordEh* rec = LiveRec();
    if (Field->FieldNo() > 0 && rec) {
        if (rec->HasOldData())
            Value = rec->GetDataValue(Field->FieldNo() - 1, dvvOldValueEh);
        else
            GetValue(Field, Value);
        return;
    }
    const int idx = Field->Index();
    Value = idx >= 0 && size_t(idx) < Values.size() ? Values[size_t(idx)] : Null();
}

// A calculated or lookup field on a record-backed buffer goes to the view node's lookup buffer,
// which grows with Nulls as needed. For example, index 5 with a buffer of size 3 resizes it to 6.
// Without a RecView the write is dropped.
void TMTRecBuf::SetValue(TField* Field, const Variant& Value) {
    const int idx = Field->Index();
    if (UseMemRec && IsCalcOrLookup(Field)) {
        if (RecView) {
            TRecDataValues& lb = RecView->LookupBuffer();
            if (idx >= 0) {
                if (size_t(idx) >= lb.size()) lb.resize(size_t(idx) + 1, Null());
                lb[size_t(idx)] = Value;
            }
        }
        return;
    }
    // First write to a buffer that reads through its record: take a copy of the stored values.
    if (UseMemRec) TakeOwnValues();
    // Values grows with Nulls the same way, so an index past the end never fails.
    if (idx >= 0) {
        if (size_t(idx) >= Values.size()) Values.resize(size_t(idx) + 1, Null());
        Values[size_t(idx)] = Value;
    }
}

// Copies each stored field's current value into its slot in Values, filling only slots that
// already exist, then stops reading through the record. Later reads of fields not written since
// still show the record's values. With no live record only the flag is cleared.
void TMTRecBuf::TakeOwnValues() {
    if (TMemoryRecordEh* rec = LiveRec(); rec && FieldsList)
        for (TField* f : *FieldsList)
            if (f->FieldNo() > 0) {
                const int i = f->Index();
                if (i >= 0 && size_t(i) < Values.size())
                    Values[size_t(i)] = rec->GetDataValue(f->FieldNo() - 1, dvvValueEh);
            }
    UseMemRec = false;
}

// A negative length becomes 0. Every slot is Null afterwards, whether or not the size changed.
void TMTRecBuf::SetLength(int Len) {
    if (int(Values.size()) != Len) Values.resize(size_t(std::max(0, Len)));
    Clear();
}

void TMTRecBuf::Clear() {
    // Buffers are cleared on every take and give back: values already Null stay as they are.
    for (Variant& v : Values)
        if (v.VType() != varNull) v = Null();
}

// The bookmark is the 4 raw bytes of the Integer Bookmark field.
void TMTRecBuf::BufBookmarkAsTBookmark(TBookmark& ABookmark) const {
    ABookmark.assign(4, 0);
    std::memcpy(ABookmark.data(), &Bookmark, 4);
}

// ---------------------------------------------------------------------------------------------
// Buffer handles

TMTRecBuf* TCustomMemTableEh::RecBuf(TRecordBuffer Handle) const {
    // Handles are 1-based positions in FRecordCache, so handle 3 is FRecordCache[2]. Zero and
    // out-of-range handles give nullptr.
    if (Handle < 1 || size_t(Handle) > FRecordCache.size()) return nullptr;
    return FRecordCache[size_t(Handle - 1)].get();
}

// Reuses the first slot not in use, otherwise appends one; the handle returned is the slot index
// plus 1. RecordNumber -2 marks a buffer just taken.
TRecordBuffer TCustomMemTableEh::AllocRecordBuffer() {
    size_t i = 0;
    while (i < FRecordCache.size() && FRecordCache[i]->InUse)
        ++i;
    if (i == FRecordCache.size()) {
        auto b = std::make_unique<TMTRecBuf>();
        b->RecordStatus = -2;
        FRecordCache.push_back(std::move(b));
    }
    TMTRecBuf* b = FRecordCache[i].get();
    b->InUse = true;
    b->RecordNumber = -2;
    b->FieldsList = Fields();
    b->SetLength(FieldCount());
    return TRecordBuffer(i + 1);
}

void TCustomMemTableEh::FreeRecordBuffer(TRecordBuffer& Buffer) {
    TMTRecBuf* b = RecBuf(Buffer);
    if (b) {
        // The last slot is destroyed rather than kept when the table holds more than two fewer
        // buffers than the cache. With 10 slots and BufferCount 7, freeing handle 10 pops it,
        // while handle 9 is only reset. Either way the caller's handle becomes 0.
        if (size_t(Buffer) == FRecordCache.size() && BufferCount() < int(FRecordCache.size()) - 2) {
            FRecordCache.pop_back();
        } else {
            b->InUse = false;
            b->RecordNumber = -1;
            b->Clear();
            b->MemRec = nullptr;
            b->RecTag = 0;
            b->RecView = nullptr;
            b->UseMemRec = false;
            b->NeedUpdateCalcFields = false;
        }
    }
    Buffer = 0;
}

void TCustomMemTableEh::InternalInitRecord(TRecordBuffer Buffer) {
    TMTRecBuf* b = RecBuf(Buffer);
    if (!b) return;
    // Resizes when the field count changed, otherwise only clears; both leave every value Null.
    if (b->ReadValueCount() != FieldCount())
        b->SetLength(FieldCount());
    else
        b->Clear();
    b->RecView = nullptr;
    b->MemRec = nullptr;
    b->RecTag = 0;
    b->UseMemRec = false;
    // A new record's node starts as the tree starts every node unless the caller says otherwise.
    const TMemoryTreeListEh* tree = FRecordsView ? FRecordsView->MemoryTreeList() : nullptr;
    // No records view or tree means the new node starts collapsed.
    b->NewTreeNodeExpanded = tree && tree->DefaultNodeExpanded;
    b->NewTreeNodeHasChildren = false;
}

void TCustomMemTableEh::InitRecord(TRecordBuffer Buffer) {
    TDataSet::InitRecord(Buffer);
    TMTRecBuf* b = RecBuf(Buffer);
    if (!b) return;
    // Inserted buffers get the smallest Integer as bookmark. Record-backed buffers get RowNum+1,
    // which is never negative.
    b->Bookmark = std::numeric_limits<Integer>::min();
    b->BookmarkFlag = bfInserted;
    b->RecordNumber = -1;
}

void TCustomMemTableEh::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) {
    TMTRecBuf* b = RecBuf(Buffer);
    if (!b) return;
    // Buffers not on a current record hand out their raw 4 bytes; current ones go through
    // BufBookmark.
    if (b->BookmarkFlag != bfCurrent) {
        b->BufBookmarkAsTBookmark(Data);
        return;
    }
    Data = BufBookmark(b, b->Bookmark);
}

void TCustomMemTableEh::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
    TMTRecBuf* b = RecBuf(Buffer);
    // Data shorter than 4 bytes leaves the bookmark unchanged.
    if (b && Data.size() >= 4) std::memcpy(&b->Bookmark, Data.data(), 4);
}

TBookmarkFlag TCustomMemTableEh::GetBookmarkFlag(TRecordBuffer Buffer) {
    TMTRecBuf* b = RecBuf(Buffer);
    // An unknown handle reports bfCurrent.
    return b ? b->BookmarkFlag : bfCurrent;
}

void TCustomMemTableEh::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
    if (TMTRecBuf* b = RecBuf(Buffer)) b->BookmarkFlag = Value;
}

void TCustomMemTableEh::FillRecBufFromRecord(TMemoryRecordEh* Rec, int RowNum, TMTRecBuf* Buf) {
    // Row 0 gets bookmark 1, matching the state buffer filled in FindActiveRecordBuffer.
    Buf->Bookmark = RowNum + 1;
    Buf->RecordNumber = RowNum;
    Buf->BookmarkFlag = bfCurrent;
    Buf->MemRec = Rec;
    Buf->RecTag = 0;
    Buf->RecView = nullptr;
    Buf->UseMemRec = true;
    Buf->FieldsList = Fields();
    if (Buf->ReadValueCount() != FieldCount()) Buf->SetLength(FieldCount());
    // GetCalcFields takes a handle, so the buffer's handle is recovered from its cache position. A
    // buffer not in the cache gets no calculated fields.
    if (!CalcFieldsWanted()) return;
    const auto it = std::find_if(FRecordCache.begin(), FRecordCache.end(),
                                 [Buf](const std::unique_ptr<TMTRecBuf>& p) { return p.get() == Buf; });
    if (it != FRecordCache.end()) GetCalcFields(TRecordBuffer(it - FRecordCache.begin() + 1));
}

// Copies content and record link but not InUse, RecordStatus or NeedUpdateCalcFields, so Dest
// keeps its own slot state.
void TCustomMemTableEh::CopyRecBuf(TMTRecBuf* Source, TMTRecBuf* Dest) {
    Dest->Values = Source->Values;
    Dest->Bookmark = Source->Bookmark;
    Dest->BookmarkFlag = Source->BookmarkFlag;
    Dest->RecordNumber = Source->RecordNumber;
    Dest->RecView = Source->RecView;
    Dest->MemRec = Source->MemRec;
    Dest->RecTag = Source->RecTag;
    Dest->UseMemRec = Source->UseMemRec;
    Dest->NewTreeNodeExpanded = Source->NewTreeNodeExpanded;
    Dest->NewTreeNodeHasChildren = Source->NewTreeNodeHasChildren;
    Dest->FieldsList = Source->FieldsList;
}

TMTRecBuf* TCustomMemTableEh::FilterBuf() {
    // Taken on first use and kept for later calls; the length is rechecked because the field count
    // may have changed since.
    if (!FFilterBufHandle) FFilterBufHandle = AllocRecordBuffer();
    TMTRecBuf* b = RecBuf(FFilterBufHandle);
    if (b->ReadValueCount() != FieldCount()) b->SetLength(FieldCount());
    return b;
}

TMTRecBuf* TCustomMemTableEh::StateBuf() {
    if (!FStateBufHandle) FStateBufHandle = AllocRecordBuffer();
    TMTRecBuf* b = RecBuf(FStateBufHandle);
    if (b->ReadValueCount() != FieldCount()) b->SetLength(FieldCount());
    return b;
}

// The top instant buffer wins unless Force is set; field writes pass Force so they land in the
// buffer the state selects. Browse mode on an empty table, and unhandled states, find no buffer
// and return false.
bool TCustomMemTableEh::FindActiveRecordBuffer(TMTRecBuf*& Buf, bool Force) {
    Buf = nullptr;
    if (!FInstantBuffers.empty() && !Force) {
        Buf = RecBuf(FInstantBuffers.back());
        return true;
    }
    switch (State()) {
    case dsBrowse:
        if (!IsEmpty()) Buf = RecBuf(ActiveBuffer());
        break;
    case dsEdit:
    case dsInsert:
    case dsNewValue:
        Buf = RecBuf(ActiveBuffer());
        break;
    case dsCalcFields:
        Buf = RecBuf(CalcBuffer());
        break;
    case dsFilter:
        Buf = FilterBuf();
        break;
    case dsOldValue:
    case dsCurValue: {
        TMTRecBuf* active = RecBuf(ActiveBuffer());
        // Before-first, after-last and inserted buffers have no stored record whose old or current
        // values could be read.
        if (!active || active->BookmarkFlag == bfBOF || active->BookmarkFlag == bfEOF ||
            active->BookmarkFlag == bfInserted)
            break;
        // An edit's old values are its own record's, wherever another table moved it.
        TMemoryRecordEh* rec = nullptr;
        int row = -1;
        // A tagged buffer keeps its own record and looks up that record's current row. An untagged
        // one takes the record at the cursor position after UpdateCursorPos.
        if (active->RecTag != 0) {
            rec = active->LiveRec();
            row = rec ? ViewRowOfRec(rec) : -1;
        } else {
            UpdateCursorPos();
            row = FRecordPos;
            rec = ViewRowRec(row);
        }
        if (!rec) break;
        // The shared state buffer is refilled on every call and points at the row's view node.
        // EnsureLookupBuffer computes that node's calculated values if they are missing.
        Buf = StateBuf();
        Buf->Bookmark = row + 1;
        Buf->RecordNumber = row;
        Buf->BookmarkFlag = bfCurrent;
        Buf->MemRec = rec;
        Buf->RecTag = 0;
        Buf->RecView = ViewRowNode(row);
        Buf->UseMemRec = true;
        Buf->FieldsList = Fields();
        EnsureLookupBuffer(Buf->RecView);
        break;
    }
    default:
        break;
    }
    return Buf != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Field data

bool TCustomMemTableEh::GetFieldData(TField* Field, TValueBuffer* Buffer) {
    return GetFieldData(Field, Buffer, true);
}

bool TCustomMemTableEh::GetFieldData(int FieldNo, TValueBuffer* Buffer) {
    TField* f = FieldByNumber(FieldNo);
    return f ? GetFieldData(f, Buffer, true) : false;
}

// Aggregates come from GetAggregateValue. The fast path that reads the stored datum directly is
// skipped when an OnGetFieldValue handler must see the value, and in old-value state, which needs
// the record's old data.
bool TCustomMemTableEh::GetFieldData(TField* Field, TValueBuffer* Buffer, bool NativeFormat) {
    TMTRecBuf* b = nullptr;
    if (!FindActiveRecordBuffer(b, false)) return false;
    Variant v;
    if (Field->FieldKind() == fkAggregate) {
        v = GetAggregateValue(Field);
    } else if (!OnGetFieldValue && State() != dsOldValue && b->StoredValue(Field, v)) {
        // A stored value goes to the buffer, or is handed over as it is where the reader
        // takes it so.
        if (IsNullValue(v)) return false;
        // A reader that accepts a reference gets the variant moved into the buffer and pointed to
        // by Ref, with no conversion to the field's native form.
        if (Buffer && Buffer->AcceptsRef) {
            Buffer->Var = std::move(v);
            Buffer->Ref = &Buffer->Var;
            return true;
        }
        if (Buffer && !VariantToFieldBuffer(Field, v, *Buffer, NativeFormat))
            DatabaseErrorFmt(QStringLiteral("Неподдерживаемый тип (%s) для поля %s"),
                             {FieldTypeName(Field->DataType()), Field->DisplayName()});
        return true;
    } else {
        if (State() == dsOldValue)
            b->GetOldValue(Field, v);
        else
            b->GetValue(Field, v);
        if (OnGetFieldValue) OnGetFieldValue(this, Field, v);
    }
    if (IsNullValue(v)) return false;
    if (Buffer && !VariantToFieldBuffer(Field, v, *Buffer, NativeFormat))
        DatabaseErrorFmt(QStringLiteral("Неподдерживаемый тип (%s) для поля %s"),
                         {FieldTypeName(Field->DataType()), Field->DisplayName()});
    return true;
}

// Reads through GetValue in every state, runs the handler, and leaves Value Null when the result
// is Null or Empty.
bool TCustomMemTableEh::GetFieldValue(TField* Field, Variant& Value) {
    Value = Null();
    TMTRecBuf* b = nullptr;
    if (!FindActiveRecordBuffer(b, false)) return false;
    Variant v;
    b->GetValue(Field, v);
    if (OnGetFieldValue) OnGetFieldValue(this, Field, v);
    if (IsNullValue(v)) return false;
    Value = v;
    return true;
}

bool TCustomMemTableEh::GetFieldDataAsObject(TField* Field, TObject*& Value) {
    Value = nullptr;
    Variant v;
    if (!GetFieldValue(Field, v)) return false;
    Value = v.AsObject();
    return true;
}

void TCustomMemTableEh::SetFieldData(TField* Field, const TValueBuffer* Buffer) {
    SetFieldData(Field, Buffer, true);
}

void TCustomMemTableEh::SetFieldData(TField* Field, const TValueBuffer* Buffer, bool NativeFormat) {
    // Calculated and lookup fields may be written outside edit modes, which lets calculations fill
    // them. A read-only data or internal-calc field may still be set in set-key and filter states.
    if (!IsCalcOrLookup(Field) && !dsWriteModes.Contains(State())) DatabaseError(DBConsts::SNotEditing, this);
    if ((Field->FieldKind() == fkData || Field->FieldKind() == fkInternalCalc) && Field->ReadOnly() &&
        State() != dsSetKey && State() != dsFilter)
        DatabaseErrorFmt(DBConsts::SFieldReadOnly, {Field->DisplayName()});
    TMTRecBuf* b = nullptr;
    if (!FindActiveRecordBuffer(b, true)) return;
    Field->Validate(Buffer);
    Variant v = Null();
    // A null Buffer stores Null; a buffer that cannot be converted raises before anything is
    // written.
    if (Buffer && !FieldBufferToVariant(Field, *Buffer, v, NativeFormat))
        DatabaseErrorFmt(QStringLiteral("Неподдерживаемый тип (%s) для поля %s"),
                         {FieldTypeName(Field->DataType()), Field->DisplayName()});
    if (OnSetFieldValue) OnSetFieldValue(this, Field, v);
    b->SetValue(Field, v);
    const TDataSetState st = State();
    // Internal states write without announcing a field change to linked controls.
    if (st != dsCalcFields && st != dsFilter && st != dsNewValue && st != dsInternalCalc)
        DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
}

// Stores an object reference as a variant. Unlike SetFieldData it runs no read-only check and no
// Validate; a nullptr stores Null.
void TCustomMemTableEh::SetFieldDataAsObject(TField* Field, TObject* Value) {
    if (!dsWriteModes.Contains(State())) DatabaseError(DBConsts::SNotEditing, this);
    TMTRecBuf* b = nullptr;
    if (!FindActiveRecordBuffer(b, true)) return;
    Variant v = Value ? Variant(Value) : Null();
    if (OnSetFieldValue) OnSetFieldValue(this, Field, v);
    b->SetValue(Field, v);
    const TDataSetState st = State();
    if (st != dsCalcFields && st != dsFilter && st != dsNewValue && st != dsInternalCalc)
        DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
}

TFieldClass TCustomMemTableEh::GetFieldClass(TFieldType FieldType) {
    // Fields of unknown type hold object references through TRefObjectField.
    if (FieldType == ftUnknown) return FieldClassOf<TRefObjectField>();
    return TDataSet::GetFieldClass(FieldType);
}

TStream* TCustomMemTableEh::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    auto* bf = dynamic_cast<TBlobField*>(Field);
    if (!bf) DatabaseErrorFmt(DBConsts::SBlobNotBlobField, {Field->DisplayName()});
    return new TMemBlobStreamEh(bf, Mode);
}

// ---------------------------------------------------------------------------------------------
// Calculated and lookup fields

void TCustomMemTableEh::CalculateFields(TRecordBuffer Buffer) {
    // The calc buffer is set first, so writes from the lookup loop and the OnCalcFields handler
    // reach this buffer.
    SetCalcBuffer(Buffer);
    TMTRecBuf* b = RecBuf(Buffer);
    // A buffer reading through its record finds the values in the record's view node.
    if (b && b->UseMemRec && !b->NeedUpdateCalcFields) return;
    // Calculated values are cleared before lookups run and OnCalcFields fires, so no value from an
    // earlier row survives.
    ClearCalcFields(Buffer);
    for (TField* f : *Fields())
        if (f->FieldKind() == fkLookup) f->SetAsVariant(CalcLookupValue(f));
    DoOnCalcFields();
}

void TCustomMemTableEh::ClearCalcFields(TRecordBuffer Buffer) {
    if (!HasCalcFields()) return;
    TMTRecBuf* b = RecBuf(Buffer);
    if (!b) return;
    for (TField* f : *Fields())
        if (IsCalcOrLookup(f)) b->SetValue(f, Null());
}

Variant TCustomMemTableEh::CalcLookupValue(TField* AField) {
    // No key fields gives Null. A cached lookup list is used before the lookup data set; an
    // inactive or missing data set gives Null, and an Empty lookup result becomes Null.
    if (AField->KeyFields().isEmpty()) return Null();
    const Variant key = FieldValues(AField->KeyFields());
    if (AField->LookupCache() && AField->LookupList()) return AField->LookupList()->ValueOfKey(key);
    TDataSet* lds = AField->LookupDataSet();
    if (lds && lds->Active()) {
        const Variant v = lds->Lookup(AField->LookupKeyFields(), key, AField->LookupResultField());
        return VarIsEmpty(v) ? Null() : v;
    }
    return Null();
}

// Tree rows are nodes of the record tree, whose values are computed on the first read.
void TCustomMemTableEh::EnsureLookupBuffer(TMemRecViewEh* Node) {
    // A lookup buffer shorter than the field count means the node's calculated values were never
    // computed.
    if (Node && Node->Rec() && HasCalcFields() && int(Node->LookupBuffer().size()) < FieldCount())
        RecordsViewCalcLookupBuffer(Node->Rec(), Node);
}

void TCustomMemTableEh::RecordsViewCalcLookupBuffer(TMemoryRecordEh* Rec, TMemRecViewEh* Node) {
    if (!HasCalcFields() || !FActive || !Node) return;
    // Filter state makes FindActiveRecordBuffer return the filter buffer and suppresses
    // field-change events. Because the buffer reads through Rec with RecView set, SetValue writes
    // each calculated value into Node's lookup buffer.
    const TDataSetState save = SetTempState(dsFilter);
    TMTRecBuf* b = FilterBuf();
    try {
        Node->SetLookupBufferLength(FieldCount());
        b->Bookmark = 0;
        b->BookmarkFlag = bfCurrent;
        b->MemRec = Rec;
        b->UseMemRec = true;
        b->FieldsList = Fields();
        b->RecView = Node;
        b->RecordNumber = FRecordsView ? FRecordsView->IndexOf(Rec) : -1;
        // Keeps CalculateFields from returning early on a record-backed buffer. The flag and the
        // state are restored on both the normal and the raising path.
        b->NeedUpdateCalcFields = true;
        GetCalcFields(FFilterBufHandle);
    } catch (...) {
        b->NeedUpdateCalcFields = false;
        RestoreState(save);
        throw;
    }
    b->NeedUpdateCalcFields = false;
    RestoreState(save);
}
