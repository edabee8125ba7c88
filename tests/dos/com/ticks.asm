; TICKS.COM: whether the DOS clock keeps time across mode sets. With
; interrupts enabled it waits for a CMOS clock second to begin, reads the
; BIOS tick counter (40:6Ch), makes 100 mode-13h sets through INT 10h, waits
; for the next CMOS second, reads the counter again and prints
;   "SET_COUNT=100 TICKS=t CMOS=s"
; (t ticks of 1/18.2 s counted while the CMOS clock advanced s seconds), then
; waits two more CMOS seconds and prints "RUNNING=1" when the counter moved
; meanwhile, "RUNNING=0" when it stood still. The CMOS clock is read through
; the BIOS (INT 1Ah AH=02h), which needs no interrupt to advance.
        cpu     8086
        org     100h

SET_COUNT            equ     100

start:  cld
        sti
        call    next_second
        mov     [start_seconds], ax
        call    ticks
        mov     [start_ticks], ax
        mov     cx, SET_COUNT
.set:   push    cx
        mov     ax, 0013h
        int     10h
        pop     cx
        loop    .set
        call    next_second
        mov     [end_seconds], ax
        call    ticks
        mov     [end_ticks], ax
        mov     ax, 0003h
        int     10h

        call    say
        db      'SETS=', 0
        mov     ax, SET_COUNT
        call    print_dec
        call    say
        db      ' TICKS=', 0
        mov     ax, [end_ticks]
        sub     ax, [start_ticks]
        call    print_dec
        call    say
        db      ' CMOS=', 0
        mov     ax, [end_seconds]
        sub     ax, [start_seconds]
        jns     .positive
        add     ax, 3600                ; past the hour
.positive:
        call    print_dec
        call    newline

        ; A mode set, then a loop that calls nothing (a BIOS or DOS call
        ; may enable interrupts itself): the counter must move within
        ; 1024 x 65536 reads of it, some seconds.
        mov     ax, 0013h
        int     10h
        call    ticks
        mov     bx, ax
        mov     dx, 1024
        push    ds
        mov     ax, 40h
        mov     ds, ax
.outer: mov     cx, 0FFFFh
.poll:  cmp     bx, [6Ch]
        jne     .moved
        loop    .poll
        dec     dx
        jnz     .outer
.moved: pop     ds
        push    dx
        mov     ax, 0003h
        int     10h
        pop     dx
        mov     bx, 1
        or      dx, dx
        jnz     .report
        xor     bx, bx
.report:
        call    say
        db      'RUNNING=', 0
        mov     ax, bx
        call    print_dec
        call    newline
        mov     ax, 4C00h
        int     21h

; AX: the low word of the BIOS tick counter.
ticks:  push    ds
        mov     ax, 40h
        mov     ds, ax
        mov     ax, [6Ch]
        pop     ds
        ret

; Waits for the CMOS clock's second to change (at most 64 x 65535 reads);
; AX: seconds within the hour of the new one.
next_second:
        call    cmos_seconds
        mov     [last_seconds], ax
        mov     dx, 64
.outer: mov     cx, 0FFFFh
.wait:  push    cx
        push    dx
        call    cmos_seconds
        pop     dx
        pop     cx
        cmp     ax, [last_seconds]
        jne     .done
        loop    .wait
        dec     dx
        jnz     .outer
.done:  ret

; AX: minutes * 60 + seconds of the CMOS clock (INT 1Ah AH=02h, BCD).
cmos_seconds:
        mov     ah, 02h
        int     1Ah
        mov     al, cl                  ; minutes
        call    bcd
        mov     bl, 60
        mul     bl
        push    ax
        mov     al, dh                  ; seconds
        call    bcd
        xor     ah, ah
        pop     bx
        add     ax, bx
        ret

; AL from BCD to binary.
bcd:    push    cx
        mov     ah, al
        mov     cl, 4
        shr     ah, cl
        and     al, 0Fh
        mov     cl, al
        mov     al, 10
        mul     ah
        add     al, cl
        pop     cx
        ret

%include "print.inc"

last_seconds:   dw      0
start_seconds:  dw      0
end_seconds:    dw      0
start_ticks:    dw      0
end_ticks:      dw      0
