; PROMPT.COM: what text mode 03h shows. After AH=00h AL=03h, then after each
; of the BIOS's font loads AX=1112h (8x8), 1111h (8x14) and 1114h (8x16), it
; prints one line
;   "0003: CELL=c LINES=l ROWS=r HEIGHT=h"
; with the character cell (CR09 bits 4-0, plus one), the lines shown (the
; vertical display end, CR12 with CR07 bits 1 and 6, plus one), and the BIOS
; data area's rows (40:84h, plus one) and character height (40:85h).
        cpu     8086
        org     100h

start:  cld
        sti
        mov     si, calls
.next:  lodsw
        or      ax, ax
        jz      .done
        push    si
        push    ax
        xor     bl, bl                  ; font block 0
        int     10h
        pop     ax
        call    print_hex
        call    show
        pop     si
        jmp     short .next
.done:  mov     ax, 0003h
        int     10h
        mov     ax, 4C00h
        int     21h

show:   call    say
        db      ': CELL=', 0
        mov     al, 09h
        call    crtc
        and     ax, 1Fh
        inc     ax
        call    print_dec
        call    say
        db      ' LINES=', 0
        mov     al, 07h
        call    crtc
        mov     bx, ax
        mov     al, 12h
        call    crtc
        test    bl, 02h
        jz      .no8
        or      ah, 1
.no8:   test    bl, 40h
        jz      .no9
        or      ah, 2
.no9:   inc     ax
        call    print_dec
        call    say
        db      ' ROWS=', 0
        push    ds
        mov     ax, 40h
        mov     ds, ax
        mov     al, [84h]
        mov     bx, [85h]
        pop     ds
        xor     ah, ah
        inc     ax
        call    print_dec
        call    say
        db      ' HEIGHT=', 0
        mov     ax, bx
        call    print_dec
        call    newline
        ret

; AX: CRTC register AL (DOSBox's emulated ports).
crtc:   mov     dx, 3D4h
        out     dx, al
        inc     dx
        in      al, dx
        xor     ah, ah
        ret

%include "print.inc"

calls:  dw      0003h, 1112h, 1111h, 1114h, 0
