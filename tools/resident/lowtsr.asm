; LOWTSR.COM: keeps the user's timings through a program's BIOS mode set.
;
;   LOWTSR [TABLE]   loads TABLE (default: LOWSCAN.TBL beside LOWTSR.COM),
;                    hooks INT 10h and stays resident
;   LOWTSR /U        unloads the resident copy, when it is the last handler
;                    on INT 10h
;
; After a mode set through INT 10h returns (AH=00h, or AX=4F02h when the BIOS
; answers 004Fh) the handler looks the mode up in the table and replays its
; steps with interrupts masked: each recorded port write, and each run of
; Input Status 1 reads (the clock's settle delay) as the same count of reads.
; Every other call goes straight to the previous handler. The table format is
; described in table.h beside this file; only its modes stay resident, right
; after the handler.
;
; Refusals are one line on standard output and errorlevel 1, with nothing left
; resident and no vector changed.

        cpu     8086
        org     100h

TABLE_MAX       equ     8000h           ; RESIDENT_TABLE_MAX_BYTES
HEADER_BYTES    equ     10
VERSION         equ     1
READ_RUN_MARK   equ     0FFFFh
STATUS_PORT     equ     3DAh
MAX_BIOS_MODE   equ     1FFh
VESA_CALL       equ     8000h           ; key bit: the call was 4F02h

start:  jmp     init

; ---------------------------------------------------------------- resident
; A copy is found by walking DOS's memory blocks for a program whose PSP
; holds this signature at this offset.
signature:      db      'LOWTSR', 1, 0
SIGNATURE_BYTES equ     $ - signature
old10:          dd      0

int10:  cmp     ah, 0
        je      .standard
        cmp     ax, 4F02h
        je      .vesa
        jmp     far [cs:old10]
.standard:
        push    bx
        mov     bl, al
        and     bx, 007Fh               ; bit 7: keep display memory
        jmp     short .call
.vesa:  push    bx
        and     bx, MAX_BIOS_MODE       ; flag bits 15..9 off
        or      bx, VESA_CALL
.call:  ; The caller's BX goes to the BIOS; the key waits in its stack slot.
        push    bp
        mov     bp, sp
        xchg    bx, [bp+2]
        pop     bp
        pushf
        call    far [cs:old10]
        push    bp
        mov     bp, sp
        xchg    bx, [bp+2]              ; the slot now holds the BIOS's BX
        pop     bp
        pushf                           ; the flags the BIOS returned
        test    bh, VESA_CALL >> 8
        jz      .look
        cmp     ax, 004Fh
        jne     .done                   ; the BIOS refused the mode
        and     bh, 7Fh
.look:  push    ax
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        push    cs
        pop     ds
        cld
        mov     si, resident_end
        lodsw
        mov     cx, ax                  ; count of modes
        jcxz    .restore
.find:  lodsw
        mov     dx, ax                  ; mode
        lodsw                           ; length of its steps
        cmp     dx, bx
        je      .found
        add     si, ax
        loop    .find
        jmp     short .restore
.found: mov     di, si
        add     di, ax                  ; end of the steps
        cli
.step:  cmp     si, di
        jae     .restore
        lodsw
        cmp     ax, READ_RUN_MARK
        je      .reads
        mov     dx, ax
        lodsb
        out     dx, al
        jmp     short .step
.reads: lodsw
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
.restore:
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     ax
.done:  popf                            ; the BIOS's flags, interrupts as they were
        pop     bx
        retf    2

resident_end:                           ; the table's modes are copied here

; ---------------------------------------------------------------- transient
; Copied into the PSP's FCB area and run from there: it moves the table's
; modes over the code below, which it must not stand in, and stays resident.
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
        cmp     byte [si+1], '?'
        jne     usage_error
        mov     si, msg_usage
        call    print
        mov     ax, 4C00h
        int     21h
.unload_word:
        add     si, 2
        call    skip_blanks
        cmp     al, 0Dh
        jne     usage_error
        jmp     unload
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
.read:  call    check_table             ; SI := the modes, CX := their bytes
        jnc     .good
        jmp     refuse
.good:  push    si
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
        pop     si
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

; CX bytes at buffer: a table LOWTSR can replay? Carry clear with SI at its
; count of modes and CX the bytes from there to the end; carry set with SI at
; the reason.
check_table:
        mov     si, why_format
        cmp     cx, HEADER_BYTES + 3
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

        mov     di, buffer
        add     di, cx                  ; end of the file
        mov     si, buffer + HEADER_BYTES
        xor     ax, ax
        lodsb
        add     si, ax                  ; past the monitor text
        mov     [modes_at], si
        lea     ax, [si+2]
        cmp     ax, di
        ja      .malformed
        lodsw
        mov     [mode_count], ax
        mov     cx, ax
        jcxz    .end
.mode:  lea     ax, [si+4]
        cmp     ax, di
        ja      .malformed
        lodsw
        cmp     ax, MAX_BIOS_MODE
        ja      .malformed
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
        mov     dx, ax
        lodsw
        or      dx, ax
        jz      .malformed              ; a run of no reads would loop 4G times
        jmp     short .step
.write: inc     si
        jmp     short .step
.mode_end:
        loop    .mode
.end:   cmp     si, di
        jne     .malformed
        mov     si, [modes_at]
        mov     cx, di
        sub     cx, si
        clc
        ret
.malformed:
        mov     si, why_malformed
.bad:   stc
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
magic:          db      'LSRT'
default_name:   db      'LOWSCAN.TBL', 0
NAME_BYTES      equ     $ - default_name
msg_usage:      db      'Usage: LOWTSR [TABLE] (default LOWSCAN.TBL beside LOWTSR.COM) | LOWTSR /U', 13, 10, 0
msg_already:    db      'LOWTSR: already resident; nothing installed', 13, 10, 0
msg_memory:     db      'LOWTSR: not enough memory; nothing installed', 13, 10, 0
msg_installed:  db      'LOWTSR: installed, ', 0
msg_resident:   db      ' bytes resident, ', 0
msg_modes:      db      ' BIOS mode(s) from ', 0
msg_prefix:     db      'LOWTSR: ', 0
msg_colon:      db      ': ', 0
msg_nothing:    db      '; nothing installed'
msg_newline:    db      13, 10, 0
msg_not_resident: db    'LOWTSR: not resident; nothing unloaded', 13, 10, 0
msg_hooked:     db      'LOWTSR: not unloaded: another program hooked INT 10h after LOWTSR; unload it first', 13, 10, 0
msg_free:       db      'LOWTSR: INT 10h restored, but DOS did not free its memory', 13, 10, 0
msg_unloaded:   db      'LOWTSR: unloaded', 13, 10, 0
why_open:       db      'cannot open the table', 0
why_read:       db      'cannot read the table', 0
why_format:     db      'not a lowscan resident table', 0
why_version:    db      'not a version 1 table', 0
why_large:      db      'table too large', 0
why_size:       db      'size does not match its header', 0
why_checksum:   db      'checksum mismatch', 0
why_malformed:  db      'malformed mode entries', 0

        section .bss
PATH_BYTES      equ     128
path:           resb    PATH_BYTES
number:         resb    6
number_end:     resb    1
modes_at:       resw    1
mode_count:     resw    1
buffer:         resb    TABLE_MAX + 1
