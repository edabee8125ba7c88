; LOWTSR.COM: keeps the user's timings through a program's BIOS mode set.
;
;   LOWTSR [TABLE]     loads TABLE (default: LOWSCAN.TBL beside LOWTSR.COM)
;                      once the PCI BIOS finds the card it was made for, hooks
;                      INT 10h and stays resident
;   LOWTSR /F [TABLE]  the same without asking the PCI BIOS for the card
;   LOWTSR /S          lists what the resident copy holds: card, monitor, modes
;   LOWTSR /U          unloads the resident copy, when it is the last handler
;                      on INT 10h
;
; After a mode set through INT 10h returns (AH=00h, or AX=4F02h when the BIOS
; answers 004Fh) the handler looks the mode up in the table and replays its
; steps: each recorded port write with interrupts masked, and each run of
; Input Status 1 reads (the clock's settle delay) as the same count of reads,
; with interrupts as the caller had them. The caller gets back its own flags,
; with the BIOS's carry and zero, and every register as the BIOS left it.
; The 15 kHz text prompt (an entry of its own kind, for mode 03h) is also
; replayed after the BIOS's font loads AX=1111h, 1112h and 1114h while mode
; 03h is in force: first the ROM 8x8 font through the BIOS (AX=1112h), then
; the timing, then the BIOS data area's rows and character height.
; Every other call goes straight to the previous handler. The table format is
; described in table.h beside this file; everything after its header stays
; resident, right after the handler.
;
; Refusals are one line on standard output and errorlevel 1, with nothing left
; resident and no vector changed.

        cpu     8086
        org     100h

TABLE_MAX       equ     8000h           ; RESIDENT_TABLE_MAX_BYTES
HEADER_BYTES    equ     10
VERSION         equ     2
READ_RUN_MARK   equ     0FFFFh
STATUS_PORT     equ     3DAh
FIRST_PORT      equ     3C0h            ; the VGA ports a step may touch
LAST_PORT       equ     3DFh
MAX_READS_HIGH  equ     8               ; 524,288 reads: the settle delay
MAX_BIOS_MODE   equ     1FFh
KIND_MODE_SET   equ     0
KIND_PROMPT     equ     1
PROMPT_MODE     equ     03h
; The resident part after the handler, as the table holds it from offset 10.
CARD_VENDOR     equ     0
CARD_DEVICE     equ     2
CARD_REVISION   equ     4
MONITOR_LENGTH  equ     5
MONITOR_TEXT    equ     6
; Flags: carry and zero are the BIOS's results; interrupt enable and trap.
FLAGS_RESULT    equ     0041h
IF_HIGH         equ     02h             ; bit 9, in the high byte
TF_HIGH         equ     01h             ; bit 8, in the high byte
; The BIOS data area (segment 40h).
BDA_SEGMENT     equ     40h
BDA_MODE        equ     49h
BDA_PAGE_BYTES  equ     4Ch
BDA_ROWS        equ     84h             ; rows - 1
BDA_CHAR_HEIGHT equ     85h             ; a word
PROMPT_ROWS     equ     25
PROMPT_HEIGHT   equ     8
PROMPT_PAGE     equ     1000h           ; 80 x 25 x 2 bytes, rounded as the BIOS does

start:  jmp     init

; ---------------------------------------------------------------- resident
; A copy is found by walking DOS's memory blocks for a program whose PSP
; holds this signature at this offset.
signature:      db      'LOWTSR', 2, 0
SIGNATURE_BYTES equ     $ - signature
old10:          dd      0
card_checked:   db      0               ; 1: the PCI BIOS found the card at load

; The frame, BP-relative: the INT's return address and the caller's flags
; above, the call's AX and BX, the BIOS's flags and registers below.
CALLER_FLAGS    equ     6
CALL_AX         equ     -2
CALL_BX         equ     -4
BIOS_FLAGS      equ     -6
BIOS_AX         equ     -10

int10:  cmp     ah, 0
        je      .call
        cmp     ax, 4F02h
        je      .call
        cmp     ax, 1111h
        je      .call
        cmp     ax, 1112h
        je      .call
        cmp     ax, 1114h
        je      .call
        jmp     far [cs:old10]
.call:  push    bp
        mov     bp, sp
        push    ax                      ; CALL_AX
        push    bx                      ; CALL_BX
        ; The BIOS returns (IRET) to the caller's flags, less the trap flag.
        push    word [bp+CALLER_FLAGS]
        and     byte [bp-5], ~TF_HIGH & 0FFh
        call    far [cs:old10]
        pushf                           ; BIOS_FLAGS
        push    bx
        push    ax                      ; BIOS_AX
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        ; The caller's flags go back with the BIOS's carry and zero.
        mov     ax, [bp+BIOS_FLAGS]
        and     ax, FLAGS_RESULT
        and     word [bp+CALLER_FLAGS], ~FLAGS_RESULT & 0FFFFh
        or      [bp+CALLER_FLAGS], ax
        call    caller_interrupts
        cld

        ; The key: the mode set, or mode 03h for a font load in mode 03h.
        mov     bx, [bp+CALL_AX]
        cmp     bh, 0
        je      .standard
        cmp     bh, 4Fh
        je      .vesa
        mov     ax, BDA_SEGMENT
        mov     ds, ax
        mov     al, [BDA_MODE]
        and     al, 7Fh
        cmp     al, PROMPT_MODE
        jne     .restore
        mov     bx, PROMPT_MODE
        jmp     short .look
.vesa:  cmp     word [bp+BIOS_AX], 004Fh
        jne     .restore                ; the BIOS refused the mode
        mov     bx, [bp+CALL_BX]
        and     bx, MAX_BIOS_MODE       ; flag bits 15..9 off
        jmp     short .look
.standard:
        and     bx, 007Fh               ; bit 7: keep display memory
.look:  push    cs
        pop     ds
        mov     si, resident_end + MONITOR_LENGTH
        lodsb
        xor     ah, ah
        add     si, ax                  ; past the monitor text
        lodsw
        mov     cx, ax                  ; count of modes
.find:  lodsw
        mov     dx, ax                  ; mode
        inc     si                      ; its kind
        lodsw                           ; length of its steps
        cmp     dx, bx
        je      .found
        add     si, ax
        loop    .find
        jmp     short .restore
.found: mov     dl, [si-3]
        mov     [bp+CALL_BX], dl        ; the kind, the key no longer needed
        cmp     byte [bp+CALL_AX+1], 11h
        jne     .kind
        cmp     dl, KIND_PROMPT         ; a font load: only the prompt's business
        jne     .restore
.kind:  cmp     dl, KIND_PROMPT
        jne     .replay
        cmp     word [bp+CALL_AX], 1112h
        je      .replay                 ; the call loaded the 8x8 font itself
        push    si
        push    ax
        mov     ax, 1112h               ; the ROM 8x8 font, block 0
        xor     bl, bl
        pushf
        call    far [cs:old10]
        pop     ax
        pop     si
        push    cs
        pop     ds
        call    caller_interrupts
.replay:
        mov     di, si
        add     di, ax                  ; end of the steps
.step:  cmp     si, di
        jae     .replayed
        lodsw
        cmp     ax, READ_RUN_MARK
        je      .reads
        mov     dx, ax
        lodsb
        cli                             ; masked while registers are written
        out     dx, al
        jmp     short .step
.reads: call    caller_interrupts       ; the reads as the caller had interrupts
        lodsw
        mov     cx, ax                  ; count, low word
        lodsw
        mov     bx, ax                  ; high word
        mov     dx, STATUS_PORT
.read:  in      al, dx
        sub     cx, 1
        sbb     bx, 0
        mov     ax, cx
        or      ax, bx
        jnz     .read
        jmp     short .step
.replayed:
        cmp     byte [bp+CALL_BX], KIND_PROMPT
        jne     .restore
        mov     ax, BDA_SEGMENT         ; the rows and cell the prompt shows
        mov     ds, ax
        mov     byte [BDA_ROWS], PROMPT_ROWS - 1
        mov     word [BDA_CHAR_HEIGHT], PROMPT_HEIGHT
        mov     word [BDA_PAGE_BYTES], PROMPT_PAGE
.restore:
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     ax
        pop     bx
        mov     sp, bp
        pop     bp
        iret                            ; to the caller's flags

; Interrupts as the caller had them (the frame's interrupt flag at BP).
caller_interrupts:
        test    byte [bp+CALLER_FLAGS+1], IF_HIGH
        jz      .masked
        sti
        ret
.masked:
        cli
        ret

resident_end:                           ; the table from its card on is copied here

; ---------------------------------------------------------------- transient
; Copied into the PSP's FCB area and run from there: it moves the table over
; the code below, which it must not stand in, and stays resident.
stub:   rep     movsb
        mov     ax, 3100h
        int     21h
STUB_BYTES      equ     $ - stub
STUB_AT         equ     5Ch

init:   cld
        mov     si, 81h                 ; the command tail
        call    skip_blanks
        cmp     al, 0Dh
        je      .default
        cmp     al, '/'
        jne     .named
        mov     al, [si+1]
        and     al, 0DFh                ; upper case
        cmp     al, 'U'
        je      .unload_word
        cmp     al, 'S'
        je      .status_word
        cmp     al, 'F'
        je      .force_word
        cmp     byte [si+1], '?'
        jne     usage_error
        mov     si, msg_usage
        call    print
        mov     ax, 4C00h
        int     21h
.unload_word:
        call    alone
        jmp     unload
.status_word:
        call    alone
        jmp     status
.force_word:
        mov     byte [force], 1
        add     si, 2
        call    skip_blanks
        cmp     al, 0Dh
        je      .default
.named: mov     di, path
        mov     cx, PATH_BYTES - 1
.copy:  lodsb
        cmp     al, ' '
        je      .named_end
        cmp     al, 9
        je      .named_end
        cmp     al, 0Dh
        je      .named_end
        stosb
        loop    .copy
        jmp     usage_error
.named_end:
        mov     byte [di], 0
        dec     si
        call    skip_blanks
        cmp     al, 0Dh
        jne     usage_error
        jmp     install
.default:
        call    default_path
        jmp     install

; SI at a two-letter switch: nothing may follow it.
alone:  add     si, 2
        call    skip_blanks
        cmp     al, 0Dh
        jne     usage_error
        ret

usage_error:
        mov     si, msg_usage
        call    print
        mov     al, 1
        jmp     exit

; SI at the command tail: past blanks; AL the first other character.
skip_blanks:
        lodsb
        cmp     al, ' '
        je      skip_blanks
        cmp     al, 9
        je      skip_blanks
        dec     si
        ret

; path := the directory LOWTSR.COM was started from, then LOWSCAN.TBL. The
; program's path follows the environment's strings (DOS 3 and later).
default_path:
        mov     di, path
        mov     bx, di                  ; where the file name goes
        mov     ax, [2Ch]
        or      ax, ax
        jz      .name
        push    ds
        mov     ds, ax
        xor     si, si
.var:   lodsb                           ; to the empty string that ends them
        or      al, al
        jz      .vars_end
.skip:  lodsb
        or      al, al
        jnz     .skip
        jmp     short .var
.vars_end:
        lodsw                           ; count of strings that follow
        or      ax, ax
        jz      .env_done
        mov     cx, PATH_BYTES - NAME_BYTES
.copy:  lodsb
        or      al, al
        jz      .env_done
        mov     [es:di], al
        inc     di
        cmp     al, '\'
        je      .sep
        cmp     al, ':'
        jne     .next
.sep:   mov     bx, di
.next:  loop    .copy
.env_done:
        pop     ds
.name:  mov     di, bx
        mov     si, default_name
        mov     cx, NAME_BYTES
        rep     movsb
        ret

; ------------------------------------------------------------------ install
install:
        call    find_resident
        jc      .not_yet
        mov     si, msg_already
        call    print
        mov     al, 1
        jmp     exit
.not_yet:
        ; The table is read high in this program's 64 KiB segment.
        mov     ax, [2]                 ; the first segment past this block
        mov     bx, cs
        sub     ax, bx
        cmp     ax, 1000h
        jae     .room
        mov     si, msg_memory
        call    print
        mov     al, 1
        jmp     exit
.room:  mov     dx, path
        mov     ax, 3D00h               ; open, read only
        int     21h
        jnc     .opened
        mov     si, why_open
        jmp     refuse
.opened:
        mov     bx, ax
        mov     dx, buffer
        mov     cx, TABLE_MAX + 1
        mov     ah, 3Fh
        int     21h
        pushf
        push    ax
        mov     ah, 3Eh
        int     21h
        pop     cx                      ; bytes read
        popf
        jnc     .read
        mov     si, why_read
        jmp     refuse
.read:  call    check_table             ; CX := the bytes that stay resident
        jnc     .good
        jmp     refuse
.good:  cmp     byte [force], 0
        jne     .unchecked
        push    cx
        call    check_card
        pop     cx
        jnc     .card
        jmp     refuse
.unchecked:
        mov     si, msg_forced
        call    print
.card:  mov     al, [force]
        xor     al, 1
        mov     [card_checked], al
        push    cx
        mov     ax, 3510h
        int     21h
        mov     [old10], bx
        mov     [old10+2], es
        mov     dx, int10
        mov     ax, 2510h
        int     21h
        push    ds
        pop     es

        mov     si, msg_installed
        call    print
        pop     cx
        push    cx
        mov     ax, resident_end + 15
        add     ax, cx
        and     al, 0F0h                ; whole paragraphs, the PSP included
        call    print_number
        mov     si, msg_resident
        call    print
        mov     ax, [mode_count]
        call    print_number
        mov     si, msg_modes
        call    print
        mov     si, path
        call    print
        mov     si, msg_newline
        call    print

        ; Resident, it holds no file: standard input, output and error, AUX
        ; and PRN are closed in its own PSP (the parent's stay open), and
        ; the environment is not needed.
        xor     bx, bx
.close: mov     ah, 3Eh
        int     21h
        inc     bx
        cmp     bx, 5
        jb      .close

        mov     es, [2Ch]
        mov     ah, 49h
        int     21h
        mov     word [2Ch], 0
        push    ds
        pop     es

        mov     si, stub
        mov     di, STUB_AT
        mov     cx, STUB_BYTES
        rep     movsb
        pop     cx
        mov     si, buffer + HEADER_BYTES
        mov     di, resident_end
        mov     dx, resident_end + 15
        add     dx, cx
        push    cx
        mov     cl, 4
        shr     dx, cl                  ; paragraphs to keep, the PSP included
        pop     cx
        mov     ax, STUB_AT
        jmp     ax

; A one-line refusal: "LOWTSR: PATH: REASON; nothing installed".
refuse: push    si
        mov     si, msg_prefix
        call    print
        mov     si, path
        call    print
        mov     si, msg_colon
        call    print
        pop     si
        call    print
        mov     si, msg_nothing
        call    print
        mov     al, 1
        jmp     exit

; CX bytes at buffer: a table LOWTSR can replay? Carry clear with CX the
; bytes from its card on to the end; carry set with SI at the reason.
check_table:
        mov     si, why_format
        cmp     cx, HEADER_BYTES + MONITOR_TEXT + 2
        jb      .bad
        push    cx
        mov     si, buffer
        mov     di, magic
        mov     cx, 4
        repe    cmpsb
        pop     cx
        mov     si, why_format
        jne     .bad
        mov     si, why_version
        cmp     word [buffer+4], VERSION
        jne     .bad
        mov     si, why_large
        cmp     cx, TABLE_MAX
        ja      .bad
        mov     si, why_size
        cmp     [buffer+6], cx
        jne     .bad
        push    cx
        mov     si, buffer + HEADER_BYTES
        sub     cx, HEADER_BYTES
        call    crc16
        pop     cx
        mov     si, why_checksum
        cmp     ax, [buffer+8]
        jne     .bad

        mov     di, seen                ; no BIOS mode seen yet
        push    cx
        mov     cx, SEEN_BYTES
        xor     al, al
        rep     stosb
        pop     cx
        mov     di, buffer
        add     di, cx                  ; end of the file
        mov     si, buffer + HEADER_BYTES + MONITOR_LENGTH
        xor     ax, ax
        lodsb
        add     si, ax                  ; past the monitor text
        lea     ax, [si+2]
        cmp     ax, di
        ja      .malformed
        lodsw
        mov     [mode_count], ax
        mov     cx, ax
        jcxz    .empty
.mode:  lea     ax, [si+5]
        cmp     ax, di
        ja      .malformed
        lodsw
        cmp     ax, MAX_BIOS_MODE
        ja      .malformed
        call    see_mode
        jc      .twice
        mov     dx, ax                  ; the mode
        lodsb
        cmp     al, KIND_MODE_SET
        je      .kind_ok
        cmp     al, KIND_PROMPT
        jne     .malformed
        cmp     dx, PROMPT_MODE
        jne     .malformed
.kind_ok:
        lodsw
        mov     bx, si
        add     bx, ax
        jc      .malformed
        cmp     bx, di
        ja      .malformed
.step:  cmp     si, bx
        jae     .mode_end
        lea     ax, [si+3]
        cmp     ax, bx
        ja      .malformed
        lodsw
        cmp     ax, READ_RUN_MARK
        jne     .write
        lea     ax, [si+4]
        cmp     ax, bx
        ja      .malformed
        lodsw
        mov     dx, ax                  ; count, low word
        lodsw                           ; high word
        cmp     ax, MAX_READS_HIGH
        ja      .long
        jb      .some
        or      dx, dx
        jnz     .long
.some:  or      dx, ax
        jz      .malformed              ; a run of no reads would loop 4G times
        jmp     short .step
.write: cmp     ax, FIRST_PORT
        jb      .port
        cmp     ax, LAST_PORT
        ja      .port
        inc     si
        jmp     short .step
.mode_end:
        loop    .mode
        cmp     si, di
        jne     .malformed
        mov     cx, di
        sub     cx, buffer + HEADER_BYTES
        clc
        ret
.empty: mov     si, why_empty
        jmp     short .bad
.twice: mov     si, why_twice
        jmp     short .bad
.port:  mov     si, why_port
        jmp     short .bad
.long:  mov     si, why_long
        jmp     short .bad
.malformed:
        mov     si, why_malformed
.bad:   stc
        ret

; BIOS mode AX (at most 1FFh) into the set seen: carry set when it was there.
see_mode:
        push    ax
        push    bx
        push    cx
        mov     bx, ax
        mov     cl, 3
        shr     bx, cl                  ; its byte
        mov     cl, al
        and     cl, 7
        mov     al, 1
        shl     al, cl                  ; its bit
        test    [seen+bx], al
        stc
        jnz     .done
        or      [seen+bx], al
        clc
.done:  pop     cx
        pop     bx
        pop     ax
        ret

; CRC-16/CCITT-FALSE of CX bytes at SI into AX.
crc16:  mov     ax, 0FFFFh
        jcxz    .done
.byte:  xor     ah, [si]
        inc     si
        mov     dl, 8
.bit:   shl     ax, 1
        jnc     .next
        xor     ax, 1021h
.next:  dec     dl
        jnz     .bit
        loop    .byte
.done:  ret

; The table's card through the PCI BIOS: B102h finds vendor and device,
; B10Ah reads the dword holding the revision (configuration offset 08h, its
; low byte). Carry set with SI at the reason when the card is not there.
check_card:
        mov     di, why_card_card
        call    put_card
        mov     di, why_revision_card
        call    put_card
        mov     dx, [buffer + HEADER_BYTES + CARD_VENDOR]
        mov     cx, [buffer + HEADER_BYTES + CARD_DEVICE]
        mov     ax, 0B102h
        xor     si, si
        int     1Ah
        jc      .absent
        or      ah, ah
        jnz     .absent
        mov     ax, 0B10Ah              ; BX: its bus, device and function
        mov     di, 08h
        int     1Ah
        jc      .absent
        or      ah, ah
        jnz     .absent
        cmp     cl, [buffer + HEADER_BYTES + CARD_REVISION]
        jne     .other
        clc
        ret
.other: mov     al, cl
        mov     di, why_revision_found
        call    put_hex_byte
        mov     si, why_revision
        stc
        ret
.absent:
        mov     si, why_card
        stc
        ret

; The table's "VVVVh:DDDDh revision RRh" into the text at DI.
put_card:
        mov     ax, [buffer + HEADER_BYTES + CARD_VENDOR]
        call    put_hex_word
        add     di, 2
        mov     ax, [buffer + HEADER_BYTES + CARD_DEVICE]
        call    put_hex_word
        add     di, 11
        mov     al, [buffer + HEADER_BYTES + CARD_REVISION]
        jmp     put_hex_byte

; AX as four hex digits at DI (DI past them).
put_hex_word:
        push    ax
        mov     al, ah
        call    put_hex_byte
        pop     ax
; AL as two hex digits at DI (DI past them).
put_hex_byte:
        push    ax
        push    cx
        mov     ah, al
        mov     cl, 4
        shr     al, cl
        call    .digit
        mov     al, ah
        and     al, 0Fh
        call    .digit
        pop     cx
        pop     ax
        ret
.digit: add     al, '0'
        cmp     al, '9'
        jbe     .store
        add     al, 'A' - '9' - 1
.store: mov     [di], al
        inc     di
        ret

; ------------------------------------------------------------------- status
; /S: the card, the monitor and the modes of the resident copy.
status: call    find_resident
        jnc     .found
        mov     si, msg_not_resident_s
        call    print
        mov     al, 1
        jmp     exit
.found: mov     di, msg_card_card
        mov     ax, [es:resident_end + CARD_VENDOR]
        call    put_hex_word
        add     di, 2
        mov     ax, [es:resident_end + CARD_DEVICE]
        call    put_hex_word
        add     di, 11
        mov     al, [es:resident_end + CARD_REVISION]
        call    put_hex_byte
        mov     si, msg_card
        call    print
        mov     si, msg_checked
        cmp     byte [es:card_checked], 0
        jne     .checked
        mov     si, msg_unchecked
.checked:
        call    print
        mov     si, msg_monitor
        call    print
        xor     cx, cx
        mov     cl, [es:resident_end + MONITOR_LENGTH]
        mov     si, msg_no_monitor
        jcxz    .no_monitor
        push    ds
        push    es
        pop     ds
        mov     dx, resident_end + MONITOR_TEXT
        mov     bx, 1
        mov     ah, 40h
        int     21h
        pop     ds
        mov     si, msg_newline
.no_monitor:
        call    print
        mov     si, msg_modes_s
        call    print
        xor     ax, ax
        mov     al, [es:resident_end + MONITOR_LENGTH]
        mov     si, resident_end + MONITOR_TEXT
        add     si, ax
        mov     cx, [es:si]
        add     si, 2
.mode:  mov     ax, [es:si]
        mov     di, mode_text
        cmp     ax, 0FFh
        jbe     .byte
        push    ax
        mov     al, ah
        add     al, '0'
        mov     [di], al
        inc     di
        pop     ax
.byte:  call    put_hex_byte
        mov     word [di], 'h'
        push    si
        mov     si, mode_text
        call    print
        pop     si
        cmp     byte [es:si+2], KIND_PROMPT
        jne     .next
        push    si
        mov     si, msg_prompt
        call    print
        pop     si
.next:  mov     ax, [es:si+3]
        add     si, 5
        add     si, ax
        dec     cx
        jz      .done
        push    si
        mov     si, msg_space
        call    print
        pop     si
        jmp     short .mode
.done:  mov     si, msg_newline
        call    print
        xor     al, al
        jmp     exit

; ------------------------------------------------------------------- unload
unload: call    find_resident
        jnc     .found
        mov     si, msg_not_resident
        call    print
        mov     al, 1
        jmp     exit
.found: mov     bp, es                  ; the resident copy's segment
        mov     ax, 3510h
        int     21h
        mov     ax, es
        cmp     ax, bp
        jne     .hooked
        cmp     bx, int10
        je      .last
.hooked:
        mov     si, msg_hooked
        call    print
        mov     al, 1
        jmp     exit
.last:  push    ds
        mov     es, bp
        lds     dx, [es:old10]
        mov     ax, 2510h
        int     21h
        pop     ds
        mov     es, bp
        mov     ah, 49h
        int     21h
        jnc     .freed
        mov     si, msg_free
        call    print
        mov     al, 1
        jmp     exit
.freed: mov     si, msg_unloaded
        call    print
        xor     al, al
        jmp     exit

; Carry clear with ES at the PSP of a resident LOWTSR (not this one); carry
; set when there is none.
find_resident:
        mov     ah, 52h
        int     21h
        mov     bx, [es:bx-2]           ; the first memory control block
        mov     dx, cs
.walk:  mov     es, bx
        mov     al, [es:0]
        cmp     al, 'M'
        je      .block
        cmp     al, 'Z'
        jne     .none                   ; not a block: the chain is broken
.block: mov     ax, bx
        inc     ax
        cmp     ax, dx
        je      .next
        cmp     [es:1], ax              ; a program's own block begins with its PSP
        jne     .next
        mov     es, ax
        mov     si, signature
        mov     di, si
        mov     cx, SIGNATURE_BYTES
        repe    cmpsb
        je      .found
        mov     es, bx
.next:  cmp     byte [es:0], 'Z'
        je      .none
        add     bx, [es:3]
        inc     bx
        jmp     short .walk
.found: clc
        ret
.none:  push    ds
        pop     es
        stc
        ret

; ----------------------------------------------------------------- output
; The NUL-terminated text at SI to standard output.
print:  push    ax
        push    bx
        push    cx
        push    dx
        mov     dx, si
        xor     cx, cx
.len:   lodsb
        or      al, al
        jz      .write
        inc     cx
        jmp     short .len
.write: mov     bx, 1
        mov     ah, 40h
        int     21h
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret

; AX in decimal to standard output.
print_number:
        mov     di, number_end
        mov     byte [di], 0
        mov     bx, 10
.digit: xor     dx, dx
        div     bx
        add     dl, '0'
        dec     di
        mov     [di], dl
        or      ax, ax
        jnz     .digit
        mov     si, di
        jmp     print

exit:   mov     ah, 4Ch
        int     21h

; ------------------------------------------------------------------- data
force:          db      0
magic:          db      'LSRT'
default_name:   db      'LOWSCAN.TBL', 0
NAME_BYTES      equ     $ - default_name
msg_usage:      db      'Usage: LOWTSR [/F] [TABLE] (default LOWSCAN.TBL beside LOWTSR.COM) | LOWTSR /S | LOWTSR /U', 13, 10, 0
msg_already:    db      'LOWTSR: already resident; nothing installed', 13, 10, 0
msg_memory:     db      'LOWTSR: not enough memory; nothing installed', 13, 10, 0
msg_forced:     db      'LOWTSR: /F: the PCI BIOS is not asked for the table', 27h, 's card', 13, 10, 0
msg_installed:  db      'LOWTSR: installed, ', 0
msg_resident:   db      ' bytes resident, ', 0
msg_modes:      db      ' BIOS mode(s) from ', 0
msg_prefix:     db      'LOWTSR: ', 0
msg_colon:      db      ': ', 0
msg_nothing:    db      '; nothing installed'
msg_newline:    db      13, 10, 0
msg_not_resident: db    'LOWTSR: not resident; nothing unloaded', 13, 10, 0
msg_not_resident_s: db  'LOWTSR: not resident', 13, 10, 0
msg_hooked:     db      'LOWTSR: not unloaded: another program hooked INT 10h after LOWTSR; unload it first', 13, 10, 0
msg_free:       db      'LOWTSR: INT 10h restored, but DOS did not free its memory', 13, 10, 0
msg_unloaded:   db      'LOWTSR: unloaded', 13, 10, 0
msg_card:       db      'LOWTSR: resident for PCI card '
msg_card_card:  db      'VVVVh:DDDDh revision RRh', 0
msg_checked:    db      ', found at load', 13, 10, 0
msg_unchecked:  db      ', not checked (loaded with /F)', 13, 10, 0
msg_monitor:    db      'LOWTSR: monitor: ', 0
msg_no_monitor: db      'none given (catalogue modes)', 13, 10, 0
msg_modes_s:    db      'LOWTSR: BIOS modes: ', 0
msg_prompt:     db      ' (15 kHz prompt)', 0
msg_space:      db      ' ', 0
why_open:       db      'cannot open the table', 0
why_read:       db      'cannot read the table', 0
why_format:     db      'not a lowscan resident table', 0
why_version:    db      'not a version 2 table', 0
why_large:      db      'table too large', 0
why_size:       db      'size does not match its header', 0
why_checksum:   db      'checksum mismatch', 0
why_empty:      db      'no BIOS modes in the table', 0
why_twice:      db      'a BIOS mode is in the table twice', 0
why_port:       db      'a step outside the VGA ports 3C0h-3DFh', 0
why_long:       db      'a run of more than 524288 status reads', 0
why_malformed:  db      'malformed mode entries', 0
why_card:       db      'the PCI BIOS finds no card '
why_card_card:  db      'VVVVh:DDDDh revision RRh, the table', 27h, 's (LOWTSR /F loads it anyway)', 0
why_revision:   db      'the PCI card is revision '
why_revision_found: db  'RRh, not the table', 27h, 's '
why_revision_card: db   'VVVVh:DDDDh revision RRh (LOWTSR /F loads it anyway)', 0

        section .bss
PATH_BYTES      equ     128
SEEN_BYTES      equ     (MAX_BIOS_MODE + 1) / 8
path:           resb    PATH_BYTES
number:         resb    6
number_end:     resb    1
mode_text:      resb    6
mode_count:     resw    1
seen:           resb    SEEN_BYTES
buffer:         resb    TABLE_MAX + 1
